#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

class FlatJSONObject;

// The searchable summary of a clip kept sealed beside its header row.
struct HistoryStoreOverview {
    static constexpr std::size_t maxSearchableCharacters = 5000;

    std::string previewText;
    std::optional<std::string> title;
    std::optional<std::string> note;
    std::optional<std::string> linkTitle;
    std::string searchableText;
    std::optional<bool> hasSensitiveData;
    std::optional<bool> isPreviewTruncated;
    // An image clip's image data in bytes (not its sealed payload's); none in rows written before
    // overviews kept it, and for any other clip.
    std::optional<std::int64_t> imageByteCount = std::nullopt;

    // Keeps the first 5000 characters (grapheme clusters) of the searchable text.
    static HistoryStoreOverview make(std::string previewText, std::optional<std::string> title,
                                     std::optional<std::string> note, std::optional<std::string> linkTitle,
                                     std::string_view searchableText, std::optional<bool> hasSensitiveData,
                                     std::optional<bool> isPreviewTruncated);

    // Optional fields only when present.
    nlohmann::ordered_json toJson() const;
    // "previewText" and "searchableText" are required; keeps what it reads. An image byte count that
    // is not a whole number of at least zero is left out: it only sizes the row as it is shown.
    static HistoryStoreOverview fromJson(const nlohmann::ordered_json& json);
    // The same from a quickly read object; none wherever fromJson would fail,
    // so the caller reads the text with the general parser for its error.
    static std::optional<HistoryStoreOverview> fromFlatJSON(const FlatJSONObject& object);

    friend bool operator==(const HistoryStoreOverview&, const HistoryStoreOverview&) = default;
};

} // namespace velmora
