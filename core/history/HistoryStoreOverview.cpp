/*
 * Builds a clip's overview and converts it to and from JSON. Two readers fill the same struct:
 * fromJson takes a parsed document and throws on bad input, while fromFlatJSON takes a
 * FlatJSONObject and returns none. They have to accept and refuse the same objects, so a field
 * added to one belongs in the other and in toJson. The image byte count is the lenient field: both
 * readers drop a bad value and keep the rest.
 */
#include "core/history/HistoryStoreOverview.hpp"

#include "platform/foundation/FlatJSONObject.hpp"
#include "platform/foundation/Text.hpp"

#include <limits>
#include <stdexcept>
#include <nlohmann/json.hpp>

namespace velmora {

namespace {

// Missing and null both read as none. Any other kind makes get throw, and with it the whole
// fromJson call.
std::optional<std::string> optionalString(const nlohmann::ordered_json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) return std::nullopt;
    return found->get<std::string>();
}

// get does not turn numbers into truth values: a member holding 1 throws and does not read as
// true.
std::optional<bool> optionalBool(const nlohmann::ordered_json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) return std::nullopt;
    return found->get<bool>();
}

using FlatOverviewValue = FlatJSONObject::Value;

// An optional flat member as fromJson reads it: missing or null leaves `value`
// none; a value of another kind than `kind` is a failure (false).
bool readFlatOverviewMember(const FlatJSONObject& object, std::string_view key, FlatOverviewValue::Kind kind,
                            const FlatOverviewValue*& value) {
    // `value` points into `object`, so it is usable only while the object lives.
    value = object.find(key);
    if (value != nullptr && value->kind == FlatOverviewValue::Kind::null) value = nullptr;
    return value == nullptr || value->kind == kind;
}

// A bad value does not throw here: 12.5, "12", -3 and null all read as none.
std::optional<std::int64_t> optionalByteCount(const nlohmann::ordered_json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end()) return std::nullopt;
    // Tested before the signed case because is_number_integer is also true for unsigned values,
    // and one above the signed maximum would turn negative when read as std::int64_t.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        // 9223372036854775807 is kept; one more reads as none.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    // Reached by numbers held as signed, such as the count toJson stores when its result is read
    // back without passing through text.
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return found->get<std::int64_t>();
    return std::nullopt;
}

// The flat reader's counterpart of optionalByteCount.
std::optional<std::int64_t> flatByteCount(const FlatJSONObject& object, std::string_view key) {
    const FlatOverviewValue* value = object.find(key);
    if (value == nullptr) return std::nullopt;
    // Keeps the same bounds as optionalByteCount; if the two drift apart, one stored row would
    // give different overviews depending on the reader.
    if (value->kind == FlatOverviewValue::Kind::unsignedInteger) {
        if (value->unsignedInteger > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value->unsignedInteger);
    }
    if (value->kind == FlatOverviewValue::Kind::integer && value->integer >= 0) return value->integer;
    return std::nullopt;
}

} // namespace

// The struct is filled by position, so the order below must follow the field declarations. The
// last value is imageByteCount, for which there is no argument; a caller that knows it sets it on
// the result.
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
                                isPreviewTruncated,
                                std::nullopt};
}

// The two required texts are written even when empty, since both readers refuse an object without
// them.
nlohmann::ordered_json HistoryStoreOverview::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["previewText"] = previewText;
    // An empty title is still present and is written as "", so it stays distinct from none after a
    // round trip.
    if (title) json["title"] = *title;
    if (note) json["note"] = *note;
    if (linkTitle) json["linkTitle"] = *linkTitle;
    json["searchableText"] = searchableText;
    if (hasSensitiveData) json["hasSensitiveData"] = *hasSensitiveData;
    if (isPreviewTruncated) json["isPreviewTruncated"] = *isPreviewTruncated;
    if (imageByteCount) json["imageByteCount"] = *imageByteCount;
    return json;
}

HistoryStoreOverview HistoryStoreOverview::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) throw std::invalid_argument("a history overview is a JSON object");
    HistoryStoreOverview overview;
    // at throws when the key is missing and get throws when the value is not a string; null is
    // refused too.
    overview.previewText = json.at("previewText").get<std::string>();
    overview.title = optionalString(json, "title");
    overview.note = optionalString(json, "note");
    overview.linkTitle = optionalString(json, "linkTitle");
    overview.searchableText = json.at("searchableText").get<std::string>();
    overview.hasSensitiveData = optionalBool(json, "hasSensitiveData");
    overview.isPreviewTruncated = optionalBool(json, "isPreviewTruncated");
    overview.imageByteCount = optionalByteCount(json, "imageByteCount");
    return overview;
}

std::optional<HistoryStoreOverview> HistoryStoreOverview::fromFlatJSON(const FlatJSONObject& object) {
    using Kind = FlatOverviewValue::Kind;
    const FlatOverviewValue* previewText = object.find("previewText");
    const FlatOverviewValue* searchableText = object.find("searchableText");
    // A null here has Kind::null and is refused, just as fromJson refuses it for a required text.
    if (previewText == nullptr || previewText->kind != Kind::string) return std::nullopt;
    if (searchableText == nullptr || searchableText->kind != Kind::string) return std::nullopt;
    const FlatOverviewValue* title = nullptr;
    const FlatOverviewValue* note = nullptr;
    const FlatOverviewValue* linkTitle = nullptr;
    const FlatOverviewValue* hasSensitiveData = nullptr;
    const FlatOverviewValue* isPreviewTruncated = nullptr;
    // The first member of the wrong kind ends the read. The pointers are used only after all five
    // calls have succeeded.
    if (!readFlatOverviewMember(object, "title", Kind::string, title) ||
        !readFlatOverviewMember(object, "note", Kind::string, note) ||
        !readFlatOverviewMember(object, "linkTitle", Kind::string, linkTitle) ||
        !readFlatOverviewMember(object, "hasSensitiveData", Kind::boolean, hasSensitiveData) ||
        !readFlatOverviewMember(object, "isPreviewTruncated", Kind::boolean, isPreviewTruncated)) {
        return std::nullopt;
    }
    // Builds a new string from the value, so the overview does not depend on `object` afterwards.
    const auto text = [](const FlatOverviewValue* value) {
        return value == nullptr ? std::nullopt : std::optional<std::string>(value->string);
    };
    const auto truth = [](const FlatOverviewValue* value) {
        return value == nullptr ? std::nullopt : std::optional<bool>(value->boolean);
    };
    HistoryStoreOverview overview;
    overview.previewText = previewText->string;
    overview.title = text(title);
    overview.note = text(note);
    overview.linkTitle = text(linkTitle);
    overview.searchableText = searchableText->string;
    overview.hasSensitiveData = truth(hasSensitiveData);
    overview.isPreviewTruncated = truth(isPreviewTruncated);
    // Not part of the checks above: a bad count becomes none and the overview is still returned.
    overview.imageByteCount = flatByteCount(object, "imageByteCount");
    return overview;
}

} // namespace velmora
