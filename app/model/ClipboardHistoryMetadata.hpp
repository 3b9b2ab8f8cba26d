#pragma once

#include "app/model/ClipEditRecord.hpp"
#include "app/model/ClipboardContentType.hpp"
#include "app/model/ClipboardItemKind.hpp"
#include "app/model/CompactRowFields.hpp"
#include "app/model/json/Json.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/HeapOptional.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class FlatJSONObject;

struct VelmoraItem;

// The header row of one clip: everything the history keeps about a clip without opening
// its payload. The source application (96 bytes), bundle identifier (128 bytes) and
// origin device id (64 printable ASCII characters) are bounded by every way of making a row.
//
// A large history holds 100,000 rows at once, so a row is kept small: dates
// that may be absent take a date's room, the texts many rows share (category,
// source, device) are interned, the source and device as one number for the
// three, the content types sit inline, the seldom present preview and edit
// record live on the heap, and the fields are
// ordered so that no padding falls between them (the sync revision and the
// kind sit among the byte-aligned fields at the end). Each field reads like the
// optional or vector it stands for.
class ClipboardHistoryMetadata {
public:
    static constexpr std::int64_t sourceApplicationMaxBytes = 96;
    static constexpr std::int64_t sourceBundleIdentifierMaxBytes = 128;
    static constexpr std::int64_t originDeviceIDMaxLength = 64;

    ClipboardHistoryMetadata(std::string id, std::vector<ClipboardContentType> contentTypes, Date timestamp,
                             std::int64_t size, std::int64_t accessCount, std::optional<Date> lastAccessed,
                             std::string checksum, bool isPinned, std::optional<Date> pinnedAt,
                             std::optional<std::string> previewText, std::optional<std::string> category,
                             std::optional<std::int64_t> syncRevision, std::optional<Date> contentModifiedAt,
                             std::optional<ClipboardItemKind> kind, std::optional<ClipEditRecord> edit,
                             std::optional<std::string> sourceApplication,
                             std::optional<std::string> sourceBundleIdentifier,
                             std::optional<std::string> originDeviceID);

    // The row of a clip: its bookkeeping fields, its content types in set order, and the
    // category, source and (for clips not authored) origin device of its metadata.
    static ClipboardHistoryMetadata fromItem(const VelmoraItem& item);

    // Trims white space and newlines; keeps the longest run of whole characters from the
    // start that fits in maxLength UTF-8 bytes; absent when nothing is left.
    static std::optional<std::string> boundedSourceField(const std::optional<std::string>& value,
                                                         std::int64_t maxLength);
    // Keeps only printable ASCII (0x21 to 0x7E) wherever it stands, then the first
    // maxLength characters; absent when nothing is left.
    static std::optional<std::string> boundedASCIIField(const std::optional<std::string>& value,
                                                        std::int64_t maxLength);

    ClipboardHistoryMetadata withCategory(std::optional<std::string> newCategory) const;
    // One more reuse at `time`: accessCount + 1, lastAccessed = time, syncRevision + 1
    // (absent counting as 1).
    ClipboardHistoryMetadata withPromotedAccess(Date time) const;

    bool isAuthoredRow() const { return kind == ClipboardItemKind::authored; }

    const std::optional<std::string>& sourceApplication() const { return origin_.first().get(); }
    const std::optional<std::string>& sourceBundleIdentifier() const { return origin_.second().get(); }
    const std::optional<std::string>& originDeviceID() const { return origin_.third().get(); }

    // Memberwise over all 18 fields, content types in order, text by canonical
    // equivalence, dates by exact value.
    bool operator==(const ClipboardHistoryMetadata& other) const;

    // Keys in field order, optional ones only when present, then "isFavorite": false.
    Json toJson() const;
    std::string encode() const;
    // Only "id" and "timestamp" are required (DecodingError otherwise); every other key
    // that is missing, null or mistyped takes its default. A retired "isFavorite": true
    // pins the row, with pinnedAt = readingTime when no pinnedAt was read.
    static ClipboardHistoryMetadata fromJson(const Json& value, Date readingTime = Date::now());
    static ClipboardHistoryMetadata decode(std::string_view text, Date readingTime = Date::now());
    // The same reading over an object of the quick reader's shape; none when
    // fromJson must decide (an edit record, a retired favourite without its
    // pin date, a required key missing or mistyped), which it then does alike.
    static std::optional<ClipboardHistoryMetadata> fromFlatJSON(const FlatJSONObject& object);
    // A stored row read straight from its text, with the "overviewRevision"
    // its envelope stores beside the fields: what the quick reader above
    // gives, with no object built first. None wherever that reader gives
    // none, and also for the few rare shapes it leaves to it (a key written
    // with an escape that is not a row's own, a very long list); the caller
    // then reads the text the way it did before.
    static std::optional<ClipboardHistoryMetadata> fromStoredText(std::string_view text,
                                                                  std::int64_t& overviewRevision);

    Date timestamp;
    std::int64_t size = 0;
    std::int64_t accessCount = 0;
    CompactOptionalDate lastAccessed;
    CompactOptionalDate pinnedAt;
    CompactOptionalDate contentModifiedAt;
    // Seldom present (rows made from a clip carry none): kept on the heap.
    HeapOptional<std::string> previewText;
    // Seldom present and large: kept on the heap, so that a row without one
    // (nearly every row of a large history) does not carry its room.
    HeapOptional<ClipEditRecord> edit;
    InternedText category;

private:
    // An empty row, for the direct reader to fill in.
    ClipboardHistoryMetadata() = default;

    // The source application, bundle identifier and origin device, in that order: rows from
    // one program on one computer share them.
    InternedTextTriple origin_;

public:
    // The small fields last, side by side, byte-aligned. An id or a checksum
    // of its usual shape (a UUID, a hex digest) is packed to its bytes.
    // List order is kept as given.
    PackedClipID id;
    ContentTypeList contentTypes;
    PackedText checksum;
    bool isPinned = false;
    CompactOptionalInt64 syncRevision;
    CompactOptionalEnum<ClipboardItemKind> kind;
};

} // namespace velmora
