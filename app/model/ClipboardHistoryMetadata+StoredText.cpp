/*
 * Reads one stored history row in a single pass over its text, filling the fields as their keys
 * arrive. Each key is mapped to an enum member, its value is read into a slot, and a switch
 * converts that value into the field. The pin state, content types and source texts wait in locals
 * until the closing brace, because they are settled from more than one member or stored together.
 * A result of none tells the caller to read the text another way, so a shape this reader does not
 * settle ends there instead of in a guess.
 */
#include "app/model/ClipboardHistoryMetadata.hpp"

#include "platform/foundation/FlatJSONReader.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmora {

namespace {

// The members a stored header row holds, one bit each in the set of those read.
enum class StoredRowMember : std::uint8_t {
    id,
    contentTypes,
    timestamp,
    size,
    accessCount,
    lastAccessed,
    checksum,
    isPinned,
    pinnedAt,
    previewText,
    category,
    syncRevision,
    contentModifiedAt,
    kind,
    edit,
    sourceApplication,
    sourceBundleIdentifier,
    originDeviceID,
    isFavorite,
    overviewRevision,
    // Takes no bit in the set: keys that land here are tracked by OtherKeys instead. The
    // enumerators above serve as shift counts in a 32-bit set, so their values must stay below 32.
    unknown,
};

// Switching on the length first leaves few comparisons: a 9-character key is tested against
// "timestamp" alone. A new name must go under the case of its exact length, or it would read as
// unknown.
StoredRowMember storedRowMemberNamed(std::string_view key) {
    using Member = StoredRowMember;
    switch (key.size()) {
    case 2:
        if (key == "id") return Member::id;
        break;
    case 4:
        if (key == "size") return Member::size;
        if (key == "kind") return Member::kind;
        if (key == "edit") return Member::edit;
        break;
    case 8:
        if (key == "checksum") return Member::checksum;
        if (key == "isPinned") return Member::isPinned;
        if (key == "pinnedAt") return Member::pinnedAt;
        if (key == "category") return Member::category;
        break;
    case 9:
        if (key == "timestamp") return Member::timestamp;
        break;
    case 10:
        if (key == "isFavorite") return Member::isFavorite;
        break;
    case 11:
        if (key == "accessCount") return Member::accessCount;
        if (key == "previewText") return Member::previewText;
        break;
    case 12:
        if (key == "contentTypes") return Member::contentTypes;
        if (key == "lastAccessed") return Member::lastAccessed;
        if (key == "syncRevision") return Member::syncRevision;
        break;
    case 14:
        if (key == "originDeviceID") return Member::originDeviceID;
        break;
    case 16:
        if (key == "overviewRevision") return Member::overviewRevision;
        break;
    case 17:
        if (key == "contentModifiedAt") return Member::contentModifiedAt;
        if (key == "sourceApplication") return Member::sourceApplication;
        break;
    case 22:
        if (key == "sourceBundleIdentifier") return Member::sourceBundleIdentifier;
        break;
    default:
        break;
    }
    return Member::unknown;
}

using StoredValue = FlatJSONValue;

// An integer as the lenient reading takes it: a whole number in range, none otherwise.
std::optional<std::int64_t> storedInt64(const StoredValue& value) {
    switch (value.kind) {
    case StoredValue::Kind::integer:
        return value.integer;
    case StoredValue::Kind::unsignedInteger:
        // Above 9223372036854775807 the cast could not keep the value, so the number reads as
        // none.
        if (value.unsignedInteger > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value.unsignedInteger);
    case StoredValue::Kind::floating: {
        const double number = value.floating;
        // A fraction makes trunc differ from the number, so 3.0 gives 3 and 3.5 gives none; NaN
        // differs from itself and gives none too. The upper test is >= because 2^63 is exactly a
        // double yet one more than int64 holds, while -2^63 fits and passes.
        if (std::trunc(number) != number || number < -9223372036854775808.0 || number >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    default:
        return std::nullopt;
    }
}

// A byte of a multi-byte UTF-8 character fails whether char is signed (negative, below 0x21) or
// unsigned (above 0x7e).
bool isASCIIGraphic(char c) { return c >= 0x21 && c <= 0x7e; }

// A source text the bounding keeps as it is: nothing to trim at either end
// (an ASCII graphic character there is neither space nor newline), and short enough.
bool keptAsStored(std::string_view text, std::int64_t maxLength) {
    // The empty test must come first, as front and back need a character. Bytes in the middle are
    // not looked at, because the bounding does not change them. "Café" fails on its last byte and
    // merely takes the longer way through boundedSourceField, which returns it unchanged.
    return !text.empty() && text.size() <= static_cast<std::size_t>(maxLength) && isASCIIGraphic(text.front()) &&
           isASCIIGraphic(text.back());
}

// Accepts just the texts boundedASCIIField would return unchanged, so the two must agree on the
// byte range and the limit. An empty text fails here and then comes back from that method as none.
bool isPrintableASCII(std::string_view text, std::int64_t maxLength) {
    if (text.empty() || text.size() > static_cast<std::size_t>(maxLength)) return false;
    for (const char c : text) {
        if (!isASCIIGraphic(c)) return false;
    }
    return true;
}

// The content types of a row as they are listed, read one at a time: an
// unknown one drops the list, as the lenient reading does.
struct StoredContentTypes {
    // More than a row ever lists; a longer list is left to the other readers.
    static constexpr std::size_t capacity = 16;
    // Entries from count onwards are filler and must not be read as types.
    std::array<ClipboardContentType, capacity> types{};
    std::size_t count = 0;
    bool unknownType = false;
    bool overflowed = false;

    void add(std::string_view raw) {
        // Whichever flag is set first settles the outcome, and later entries are ignored. An
        // unknown type among the first 16 drops the list but lets the row stand, whereas a 17th
        // known type sets overflowed and makes fromStoredText give up the row.
        if (unknownType || overflowed) return;
        const auto type = fromRawValue<ClipboardContentType>(raw);
        if (!type) {
            unknownType = true;
        } else if (count == capacity) {
            overflowed = true;
        } else {
            types[count++] = *type;
        }
    }
};

// The keys read that are not a row's own, kept to find one given twice.
struct OtherKeys {
    static constexpr std::size_t capacity = 16;
    // These are views, not copies, so a key may be added only if its characters outlive this
    // object.
    std::array<std::string_view, capacity> keys{};
    std::size_t count = 0;

    // False when the key was read before, or there are more than are kept.
    bool add(std::string_view key) {
        // The search runs before the capacity test, but both failures look alike to the caller: a
        // repeated key and a 17th different key each refuse the row.
        for (std::size_t i = 0; i < count; ++i) {
            if (keys[i] == key) return false;
        }
        if (count == capacity) return false;
        keys[count++] = key;
        return true;
    }
};

} // namespace

// Members may come in any order. A value of the wrong type refuses the row for id, timestamp, edit
// and overviewRevision, while for the other fields it leaves the default.
std::optional<ClipboardHistoryMetadata> ClipboardHistoryMetadata::fromStoredText(std::string_view text,
                                                                                 std::int64_t& overviewRevision) {
    using Member = StoredRowMember;
    using Kind = StoredValue::Kind;
    FlatJSONReader reader(text);
    // Strings with escapes are decoded here, one at a time: each is taken
    // into the row before the next is read.
    std::string decoded;
    bool keyDecoded = false;
    // Keys and values share one buffer, so a decoded key is overwritten when a later string is
    // decoded. Asking for the buffer here is what marks the key's view as short-lived.
    const auto decodeKey = [&decoded, &keyDecoded]() -> std::string& {
        keyDecoded = true;
        return decoded;
    };
    const auto decodeValue = [&decoded]() -> std::string& { return decoded; };

    ClipboardHistoryMetadata row;
    std::uint32_t seen = 0;
    OtherKeys otherKeys;
    StoredContentTypes contentTypes;
    bool contentTypesListed = false;
    bool storedPinned = false;
    bool isFavorite = false;
    std::int64_t revision = 0;
    // Interned as one three once all are read.
    InternedText sourceApplicationText;
    InternedText sourceBundleIdentifierText;
    InternedText originDeviceIDText;

    if (!reader.take('{')) return std::nullopt;
    if (!reader.take('}')) {
        while (true) {
            std::string_view key;
            // Cleared for each key; otherwise one escaped key would make every later unknown key
            // look decoded too.
            keyDecoded = false;
            if (!reader.peek('"') || !reader.readString(key, decodeKey)) return std::nullopt;
            // Must happen before the value is read, since decoding the value may overwrite the
            // key. An escaped spelling of a row's own key is fine, as from here on the enum member
            // stands for it.
            const Member member = storedRowMemberNamed(key);
            if (member == Member::unknown) {
                // A decoded key would not outlive the next string read.
                if (keyDecoded || !otherKeys.add(key)) return std::nullopt;
            } else {
                // With id at position 0 and timestamp at 2, their bits are 1 and 4. A key whose
                // bit is already set has come twice, and the row is refused instead of choosing
                // between the two values.
                const std::uint32_t bit = 1U << static_cast<unsigned>(member);
                if ((seen & bit) != 0) return std::nullopt;
                seen |= bit;
            }
            if (!reader.take(':')) return std::nullopt;
            StoredValue value;
            bool read = false;
            // The listed strings go to add one by one, so a single decoding buffer is enough. For
            // other members the elements are dropped, but the value is still read through so that
            // the reader stands at the comma or brace after it.
            if (member == Member::contentTypes) {
                read = reader.readValue(value, decodeValue,
                                        [&contentTypes](std::string_view raw) { contentTypes.add(raw); });
            } else {
                read = reader.readValue(value, decodeValue, [](std::string_view) {});
            }
            if (!read) return std::nullopt;
            const bool isString = value.kind == Kind::string;
            switch (member) {
            case Member::id:
                if (!isString) return std::nullopt;
                row.id = PackedClipID(value.string);
                break;
            case Member::timestamp:
                if (!value.isNumber()) return std::nullopt;
                row.timestamp = Date(value.asDouble());
                break;
            case Member::edit:
                // An edit record is the general reader's to read.
                if (value.kind != Kind::null) return std::nullopt;
                break;
            case Member::overviewRevision:
                // A negative or non-integer revision refuses the whole row, where a mistyped size
                // would just become 0. A missing key leaves the revision at 0.
                if (value.kind == Kind::unsignedInteger) {
                    revision = static_cast<std::int64_t>(value.unsignedInteger);
                } else if (value.kind == Kind::integer && value.integer >= 0) {
                    revision = value.integer;
                } else {
                    return std::nullopt;
                }
                break;
            case Member::contentTypes:
                // Keeping the first 16 types would shorten the list without a sign, so overflow
                // refuses the row.
                if (contentTypes.overflowed) return std::nullopt;
                contentTypesListed = value.kind == Kind::stringArray && !contentTypes.unknownType;
                break;
            case Member::size:
                row.size = storedInt64(value).value_or(0);
                break;
            case Member::accessCount:
                row.accessCount = storedInt64(value).value_or(0);
                break;
            case Member::syncRevision:
                // Unlike size and accessCount, an unreadable sync revision stays absent instead of
                // becoming 0; withPromotedAccess counts absent as 1.
                row.syncRevision = storedInt64(value);
                break;
            case Member::lastAccessed:
                if (value.isNumber()) row.lastAccessed = Date(value.asDouble());
                break;
            case Member::pinnedAt:
                if (value.isNumber()) row.pinnedAt = Date(value.asDouble());
                break;
            case Member::contentModifiedAt:
                if (value.isNumber()) row.contentModifiedAt = Date(value.asDouble());
                break;
            case Member::isPinned:
                storedPinned = value.kind == Kind::boolean && value.boolean;
                break;
            case Member::isFavorite:
                isFavorite = value.kind == Kind::boolean && value.boolean;
                break;
            case Member::checksum:
                if (isString) row.checksum = PackedText(value.string);
                break;
            case Member::previewText:
                if (isString) row.previewText.emplace(value.string);
                break;
            case Member::category:
                if (isString) row.category = InternedText(value.string);
                break;
            case Member::kind:
                // An unrecognised kind reads as none and the row still stands.
                if (isString) row.kind = fromRawValue<ClipboardItemKind>(value.string);
                break;
            case Member::sourceApplication:
                if (!isString) break;
                // The quick test spares a string copy and the trimming for texts that the bounding
                // would return as they are. Both branches must give the same result for such a
                // text.
                sourceApplicationText =
                    keptAsStored(value.string, sourceApplicationMaxBytes)
                        ? InternedText(value.string)
                        : InternedText(boundedSourceField(std::string(value.string), sourceApplicationMaxBytes));
                break;
            case Member::sourceBundleIdentifier:
                if (!isString) break;
                sourceBundleIdentifierText =
                    keptAsStored(value.string, sourceBundleIdentifierMaxBytes)
                        ? InternedText(value.string)
                        : InternedText(boundedSourceField(std::string(value.string), sourceBundleIdentifierMaxBytes));
                break;
            case Member::originDeviceID:
                if (!isString) break;
                originDeviceIDText =
                    isPrintableASCII(value.string, originDeviceIDMaxLength)
                        ? InternedText(value.string)
                        : InternedText(boundedASCIIField(std::string(value.string), originDeviceIDMaxLength));
                break;
            case Member::unknown:
                break;
            }
            if (reader.take('}')) break;
            // After a comma the loop expects a quote again, so a trailing comma, as in
            // {"id":"a",}, refuses the row.
            if (!reader.take(',')) return std::nullopt;
        }
    }
    reader.skipSpace();
    // Anything but space after the closing brace refuses the row.
    if (!reader.atEnd()) return std::nullopt;
    // The mask is 1 | 4 = 5. A set bit here also means the value had the right type, since a
    // mistyped id or timestamp has already returned.
    constexpr std::uint32_t required =
        (1U << static_cast<unsigned>(Member::id)) | (1U << static_cast<unsigned>(Member::timestamp));
    if ((seen & required) != required) return std::nullopt;
    // A retired favourite takes the reading time as its pin date: the general reader's to give.
    if (isFavorite && !row.pinnedAt) return std::nullopt;
    // Settled after the loop because isFavorite, isPinned and pinnedAt may stand in any order in
    // the text.
    row.isPinned = storedPinned || isFavorite;
    if (contentTypesListed) {
        row.contentTypes = ContentTypeList(contentTypes.types.data(), contentTypes.types.data() + contentTypes.count);
    }
    row.origin_ = InternedTextTriple(sourceApplicationText, sourceBundleIdentifierText, originDeviceIDText);
    // Written last, so a refused row leaves the caller's variable untouched.
    overviewRevision = revision;
    return row;
}

} // namespace velmora
