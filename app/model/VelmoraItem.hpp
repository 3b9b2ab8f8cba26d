#pragma once

#include "app/model/ClipEditRecord.hpp"
#include "app/model/ClipboardContentTypeSet.hpp"
#include "app/model/ClipboardItemKind.hpp"
#include "app/model/ClipboardMetadata.hpp"
#include "app/model/ClipboardPreview.hpp"
#include "app/model/json/Json.hpp"
#include "app/model/TextEquality.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One clip of the history as the rest of the system passes it around. The payload itself
// is stored sealed under `id`; this record carries what is needed to show, find, sort
// and reuse the clip without opening it. Equal exactly when the ids are equal.
struct VelmoraItem {
    std::string id;
    ClipboardPreview preview;
    ClipboardContentTypeSet contentTypes;
    Date timestamp;
    // Byte length of the payload's JSON text as sealed.
    std::int64_t size = 0;
    bool isSecure = true;
    std::int64_t accessCount = 0;
    std::string checksum;
    std::optional<Date> lastAccessed;
    bool isPinned = false;
    std::optional<Date> pinnedAt;
    std::optional<ClipboardMetadata> metadata;
    std::optional<std::string> contentHash;
    // The text used for display, search and plain-text export.
    std::string content;
    // An absent revision counts as 1 wherever it is raised.
    std::optional<std::int64_t> syncRevision;
    std::optional<Date> contentModifiedAt;
    std::optional<ClipEditRecord> edit;
    std::optional<ClipboardItemKind> kind;
    std::optional<std::string> title;
    std::optional<std::string> linkTitle;
    std::optional<std::string> note;
    std::optional<std::string> contentRuleCategory;
    std::vector<std::string> imageLabels;

    bool isAuthored() const { return kind == ClipboardItemKind::authored; }

    bool operator==(const VelmoraItem& other) const { return TextEquality::equal(id, other.id); }

    // The content type of the record's JSON transfer representation.
    static constexpr std::string_view jsonTransferType = "public.json";

    // Keys in field order; optional fields only when present. Reading has no defaults and
    // no salvage: a missing required key or a mistyped value, also inside a nested
    // record, throws DecodingError.
    Json toJson() const;
    std::string encode() const;
    static VelmoraItem fromJson(const Json& value, const std::string& path = "");
    static VelmoraItem decode(std::string_view text);
};

} // namespace velmora

template <>
struct std::hash<velmora::VelmoraItem> {
    std::size_t operator()(const velmora::VelmoraItem& item) const noexcept {
        return velmora::TextEquality::hash(item.id);
    }
};
