#include "core/history/HistoryStoreOverview.hpp"

#include "platform/foundation/Text.hpp"

#include <stdexcept>
#include <nlohmann/json.hpp>

namespace velmora {

namespace {

std::optional<std::string> optionalString(const nlohmann::ordered_json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<bool> optionalBool(const nlohmann::ordered_json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) return std::nullopt;
    return found->get<bool>();
}

} // namespace

HistoryStoreOverview HistoryStoreOverview::make(std::string previewText, std::optional<std::string> title,
                                                std::optional<std::string> note,
                                                std::optional<std::string> linkTitle,
                                                std::string_view searchableText,
                                                std::optional<bool> hasSensitiveData,
                                                std::optional<bool> isPreviewTruncated) {
    return HistoryStoreOverview{std::move(previewText),
                                std::move(title),
                                std::move(note),
                                std::move(linkTitle),
                                Text::prefix(searchableText, maxSearchableCharacters),
                                hasSensitiveData,
                                isPreviewTruncated};
}

nlohmann::ordered_json HistoryStoreOverview::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["previewText"] = previewText;
    if (title) json["title"] = *title;
    if (note) json["note"] = *note;
    if (linkTitle) json["linkTitle"] = *linkTitle;
    json["searchableText"] = searchableText;
    if (hasSensitiveData) json["hasSensitiveData"] = *hasSensitiveData;
    if (isPreviewTruncated) json["isPreviewTruncated"] = *isPreviewTruncated;
    return json;
}

HistoryStoreOverview HistoryStoreOverview::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) throw std::invalid_argument("a history overview is a JSON object");
    HistoryStoreOverview overview;
    overview.previewText = json.at("previewText").get<std::string>();
    overview.title = optionalString(json, "title");
    overview.note = optionalString(json, "note");
    overview.linkTitle = optionalString(json, "linkTitle");
    overview.searchableText = json.at("searchableText").get<std::string>();
    overview.hasSensitiveData = optionalBool(json, "hasSensitiveData");
    overview.isPreviewTruncated = optionalBool(json, "isPreviewTruncated");
    return overview;
}

} // namespace velmora
