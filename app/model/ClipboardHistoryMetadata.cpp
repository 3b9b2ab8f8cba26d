/*
 * Builds, copies, compares and serialises history rows. A clip, a JSON tree and a flat object each
 * end in the one public constructor, which bounds the source, bundle and device texts, so those
 * paths can hand them over raw. fromJson reads optional keys leniently, and fromFlatJSON repeats
 * that reading with twin helpers or gives none; a change to a default or a conversion on one side
 * has to be made on the other, and in the stored-text reader as well.
 */
#include "app/model/ClipboardHistoryMetadata.hpp"

#include "app/model/json/JsonObjectReader.hpp"
#include "app/model/TextEquality.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/FlatJSONObject.hpp"
#include "platform/foundation/Text.hpp"

#include <cmath>
#include <limits>

namespace velmora {

namespace {

// Stays at the largest value instead of overflowing, which is undefined for signed integers: 5
// gives 6, but 9223372036854775807 gives itself.
std::int64_t incremented(std::int64_t value) {
    return value == std::numeric_limits<std::int64_t>::max() ? value : value + 1;
}

// Reads one value of a row leniently: a missing key, null or a value that does not read
// gives nullopt.
template <typename Read>
auto lenient(const JsonObjectReader& reader, std::string_view key, Read read)
    -> std::optional<decltype(read(std::declval<const Json&>(), std::string()))> {
    const Json* value = reader.find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // One bad value costs that field and not the row. Just DecodingError is caught, so an
    // exception of another type still reaches the caller.
    try {
        return read(*value, reader.pathOf(key));
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// An element that does not read throws out of the loop, so when called through lenient the whole
// list is dropped: one known type followed by an unknown one gives no list, not a list of one. The
// flat reader and the stored-text reader keep the same all-or-nothing rule.
std::vector<ClipboardContentType> readContentTypeList(const Json& value, const std::string& path) {
    const Json& array = JsonCoding::readArray(value, path);
    std::vector<ClipboardContentType> types;
    types.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        types.push_back(JsonCoding::readRawValue<ClipboardContentType>(array[i], JsonCoding::elementPath(path, i)));
    }
    return types;
}

using FlatValue = FlatJSONObject::Value;

// The quick reader's twins of the lenient readers above: a value that is
// missing, null or of another type reads as none.
const FlatValue* flatMember(const FlatJSONObject& object, std::string_view key) {
    // Null is folded into missing here, so that fromFlatJSON can treat "edit": null as no edit
    // record with a single pointer test.
    const FlatValue* value = object.find(key);
    return value == nullptr || value->kind == FlatValue::Kind::null ? nullptr : value;
}

std::optional<std::string> flatString(const FlatJSONObject& object, std::string_view key) {
    const FlatValue* value = flatMember(object, key);
    if (value == nullptr || value->kind != FlatValue::Kind::string) return std::nullopt;
    // Copies the characters, so the result does not depend on the flat object staying alive.
    return std::string(value->string);
}

// A number or a text such as "true" is no boolean and gives none, which fromFlatJSON then takes as
// false.
std::optional<bool> flatBool(const FlatJSONObject& object, std::string_view key) {
    const FlatValue* value = flatMember(object, key);
    if (value == nullptr || value->kind != FlatValue::Kind::boolean) return std::nullopt;
    return value->boolean;
}

std::optional<Date> flatDate(const FlatJSONObject& object, std::string_view key) {
    const FlatValue* value = flatMember(object, key);
    if (value == nullptr || !value->isNumber()) return std::nullopt;
    return Date(value->asDouble());
}

// Follows the same rule as storedInt64 in the stored-text reader; if the two drifted apart, one
// row could give different numbers depending on which reader took it.
std::optional<std::int64_t> flatInt64(const FlatJSONObject& object, std::string_view key) {
    const FlatValue* value = flatMember(object, key);
    if (value == nullptr) return std::nullopt;
    switch (value->kind) {
    case FlatValue::Kind::integer: return value->integer;
    case FlatValue::Kind::unsignedInteger:
        if (value->unsignedInteger > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value->unsignedInteger);
    case FlatValue::Kind::floating: {
        const double number = value->floating;
        // Whole numbers written as floating ones are accepted: 1e3 gives 1000, while 0.5 and 1e19
        // give none. The bounds are -2^63, which fits, and 2^63, which does not, hence < on one
        // side and >= on the other. Checking before the cast matters because converting an
        // out-of-range double to an integer is undefined.
        if (std::trunc(number) != number || number < -9223372036854775808.0 || number >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    default: return std::nullopt;
    }
}

} // namespace

// Inside the initialisers each name in the parentheses is the parameter, not the member or
// accessor of the same name: sourceApplication there is the raw text passed in. The three origin
// texts are bounded here and stored as one triple; the other fields are taken as given.
ClipboardHistoryMetadata::ClipboardHistoryMetadata(
    std::string id, std::vector<ClipboardContentType> contentTypes, Date timestamp, std::int64_t size,
    std::int64_t accessCount, std::optional<Date> lastAccessed, std::string checksum, bool isPinned,
    std::optional<Date> pinnedAt, std::optional<std::string> previewText, std::optional<std::string> category,
    std::optional<std::int64_t> syncRevision, std::optional<Date> contentModifiedAt,
    std::optional<ClipboardItemKind> kind, std::optional<ClipEditRecord> edit,
    std::optional<std::string> sourceApplication, std::optional<std::string> sourceBundleIdentifier,
    std::optional<std::string> originDeviceID)
    : timestamp(timestamp), size(size), accessCount(accessCount), lastAccessed(lastAccessed), pinnedAt(pinnedAt), contentModifiedAt(contentModifiedAt),
      previewText(std::move(previewText)), edit(std::move(edit)), category(category),
      origin_(boundedSourceField(sourceApplication, sourceApplicationMaxBytes),
              boundedSourceField(sourceBundleIdentifier, sourceBundleIdentifierMaxBytes),
              boundedASCIIField(originDeviceID, originDeviceIDMaxLength)),
      id(id), contentTypes(contentTypes),
      checksum(checksum), isPinned(isPinned), syncRevision(syncRevision), kind(kind) {}

ClipboardHistoryMetadata ClipboardHistoryMetadata::fromItem(const VelmoraItem& item) {
    const auto& metadata = item.metadata;
    std::optional<std::string> origin;
    // Without metadata, or for an authored clip, origin stays absent. The category and source
    // below depend on the metadata alone, so an authored clip keeps those.
    if (metadata && !item.isAuthored()) {
        origin = metadata->originDeviceID;
    }
    // The std::nullopt fills the previewText argument, so a row made here carries no preview.
    // Arguments go by position and several neighbours share a type, such as size and accessCount,
    // so swapping two of them would still compile.
    return ClipboardHistoryMetadata(
        item.id, item.contentTypes.members(), item.timestamp, item.size, item.accessCount, item.lastAccessed,
        item.checksum, item.isPinned, item.pinnedAt, std::nullopt, metadata ? metadata->category : std::nullopt,
        item.syncRevision, item.contentModifiedAt, item.kind, item.edit,
        metadata ? metadata->sourceApplication : std::nullopt,
        metadata ? metadata->sourceBundleIdentifier : std::nullopt, origin);
}

std::optional<std::string> ClipboardHistoryMetadata::boundedSourceField(const std::optional<std::string>& value,
                                                                        std::int64_t maxLength) {
    if (maxLength <= 0 || !value) {
        return std::nullopt;
    }
    // Trimming comes before measuring, so outer white space does not use up the limit, and a text
    // of nothing but white space ends as absent.
    std::string trimmed = Text::trimmingSpacesAndNewlines(*value);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    // The early return for a limit of zero or less is what lets this cast keep the value; a
    // negative number would become a huge limit.
    auto limit = static_cast<std::size_t>(maxLength);
    if (trimmed.size() <= limit) {
        return trimmed;
    }
    std::size_t kept = 0;
    for (std::string_view character : Text::characters(trimmed)) {
        // The limit counts bytes but the cut falls between characters. With a limit of 5, "abcdé"
        // keeps 4 bytes: the last character needs 2, and 4 + 2 is more than 5, so the result is
        // "abcd". The loop stops there instead of trying later, shorter characters, which keeps
        // the result a prefix.
        if (kept + character.size() > limit) {
            break;
        }
        kept += character.size();
    }
    // Happens when the very first character is longer than the limit, such as a 4-byte emoji under
    // a limit of 3.
    if (kept == 0) {
        return std::nullopt;
    }
    // The views in the loop point into trimmed, so it may be shortened only once the loop is done.
    trimmed.resize(kept);
    return trimmed;
}

std::optional<std::string> ClipboardHistoryMetadata::boundedASCIIField(const std::optional<std::string>& value,
                                                                       std::int64_t maxLength) {
    if (!value || maxLength <= 0) {
        return std::nullopt;
    }
    std::string kept;
    // Filtering and counting go together, so dropped bytes do not count towards the limit: "a b-c"
    // with a limit of 3 gives "ab-". A character outside ASCII vanishes whole, as each of its
    // UTF-8 bytes is 0x80 or more.
    for (char c : *value) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x21 && byte <= 0x7e) {
            kept.push_back(c);
            // Testing for equality is enough because one character is added at a time and the
            // limit is at least 1 here.
            if (kept.size() == static_cast<std::size_t>(maxLength)) {
                break;
            }
        }
    }
    if (kept.empty()) {
        return std::nullopt;
    }
    return kept;
}

// Changes the category and nothing else; passing none clears it. Unlike withPromotedAccess it
// leaves syncRevision alone, so a caller that wants the change counted has to raise the revision
// itself.
ClipboardHistoryMetadata ClipboardHistoryMetadata::withCategory(std::optional<std::string> newCategory) const {
    ClipboardHistoryMetadata copy = *this;
    copy.category = std::move(newCategory);
    return copy;
}

ClipboardHistoryMetadata ClipboardHistoryMetadata::withPromotedAccess(Date time) const {
    ClipboardHistoryMetadata copy = *this;
    copy.accessCount = incremented(accessCount);
    copy.lastAccessed = time;
    // An absent revision becomes 2, not 1, because it counts as 1 before the step. Like
    // accessCount, it stays at the largest value once there.
    copy.syncRevision = incremented(syncRevision.value_or(1));
    return copy;
}

// The id and checksum are compared as text through nested reads, which hold both sides in view at
// once. A preview that is present but empty differs from an absent one. A field added to the class
// has to be added here too, or rows that differ in it would compare equal.
bool ClipboardHistoryMetadata::operator==(const ClipboardHistoryMetadata& other) const {
    return id.read([&other](std::string_view mine) {
               return other.id.read([mine](std::string_view theirs) { return TextEquality::equal(mine, theirs); });
           }) && contentTypes == other.contentTypes && timestamp == other.timestamp &&
           size == other.size && accessCount == other.accessCount && lastAccessed == other.lastAccessed &&
           checksum.read([&other](std::string_view mine) {
               return other.checksum.read(
                   [mine](std::string_view theirs) { return TextEquality::equal(mine, theirs); });
           }) && isPinned == other.isPinned &&
           pinnedAt == other.pinnedAt && (previewText && other.previewText ? TextEquality::equal(*previewText, *other.previewText)
                                                      : !previewText && !other.previewText) &&
           TextEquality::equalOptional(category.get(), other.category.get()) && syncRevision == other.syncRevision &&
           contentModifiedAt == other.contentModifiedAt && kind == other.kind && edit == other.edit &&
           TextEquality::equalOptional(sourceApplication(), other.sourceApplication()) &&
           TextEquality::equalOptional(sourceBundleIdentifier(), other.sourceBundleIdentifier()) &&
           TextEquality::equalOptional(originDeviceID(), other.originDeviceID());
}

// Absent optional fields are left out instead of being written as null, while the content types
// and checksum are written even when empty. fromJson gives an absent key the same default, so
// leaving it out loses nothing.
Json ClipboardHistoryMetadata::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    Json types = Json::array();
    for (ClipboardContentType type : contentTypes) {
        types.push_back(rawValue(type));
    }
    json["contentTypes"] = std::move(types);
    json["timestamp"] = JsonCoding::date(timestamp);
    json["size"] = size;
    json["accessCount"] = accessCount;
    if (lastAccessed) {
        json["lastAccessed"] = JsonCoding::date(*lastAccessed);
    }
    json["checksum"] = checksum.str();
    json["isPinned"] = isPinned;
    if (pinnedAt) {
        json["pinnedAt"] = JsonCoding::date(*pinnedAt);
    }
    if (previewText) {
        json["previewText"] = *previewText;
    }
    if (category) {
        json["category"] = *category;
    }
    if (syncRevision) {
        json["syncRevision"] = *syncRevision;
    }
    if (contentModifiedAt) {
        json["contentModifiedAt"] = JsonCoding::date(*contentModifiedAt);
    }
    if (kind) {
        json["kind"] = rawValue(*kind);
    }
    if (edit) {
        json["edit"] = edit->toJson();
    }
    if (sourceApplication()) {
        json["sourceApplication"] = *sourceApplication();
    }
    if (sourceBundleIdentifier()) {
        json["sourceBundleIdentifier"] = *sourceBundleIdentifier();
    }
    if (originDeviceID()) {
        json["originDeviceID"] = *originDeviceID();
    }
    // Reading folds this flag into isPinned, so writing true would pin an unpinned row when it is
    // read back. The pin state travels in "isPinned" alone.
    json["isFavorite"] = false;
    return json;
}

std::string ClipboardHistoryMetadata::encode() const { return JsonCoding::encode(toJson()); }

ClipboardHistoryMetadata ClipboardHistoryMetadata::fromJson(const Json& value, Date readingTime) {
    JsonObjectReader reader(value, "");
    // These two are read outside lenient, so a DecodingError from either reaches the caller
    // instead of becoming a default.
    std::string id = reader.requiredString("id");
    Date timestamp = reader.requiredDate("timestamp");

    auto contentTypes = lenient(reader, "contentTypes", readContentTypeList);
    auto size = lenient(reader, "size", JsonCoding::readInt64);
    auto accessCount = lenient(reader, "accessCount", JsonCoding::readInt64);
    auto lastAccessed = lenient(reader, "lastAccessed", JsonCoding::readDate);
    auto checksum = lenient(reader, "checksum", JsonCoding::readString);
    auto previewText = lenient(reader, "previewText", JsonCoding::readString);
    auto category = lenient(reader, "category", JsonCoding::readString);
    auto syncRevision = lenient(reader, "syncRevision", JsonCoding::readInt64);
    auto contentModifiedAt = lenient(reader, "contentModifiedAt", JsonCoding::readDate);
    auto kind = lenient(reader, "kind", JsonCoding::readRawValue<ClipboardItemKind>);
    // A malformed edit record is dropped like any other unreadable value, and the row stays
    // without it.
    auto edit = lenient(reader, "edit", [](const Json& v, const std::string& p) { return ClipEditRecord::fromJson(v, p); });
    auto sourceApplication = lenient(reader, "sourceApplication", JsonCoding::readString);
    auto sourceBundleIdentifier = lenient(reader, "sourceBundleIdentifier", JsonCoding::readString);
    auto originDeviceID = lenient(reader, "originDeviceID", JsonCoding::readString);
    bool storedPinned = lenient(reader, "isPinned", JsonCoding::readBool).value_or(false);
    auto pinnedAt = lenient(reader, "pinnedAt", JsonCoding::readDate);
    bool isFavorite = lenient(reader, "isFavorite", JsonCoding::readBool).value_or(false);

    // Fills a gap only: a pinnedAt that was read wins over the reading time, while one that failed
    // to read counts as missing. With "isFavorite": true, "isPinned": false and no pin date, the
    // row comes out pinned and dated readingTime.
    if (!pinnedAt && isFavorite) {
        pinnedAt = readingTime;
    }
    return ClipboardHistoryMetadata(std::move(id), contentTypes.value_or(std::vector<ClipboardContentType>{}),
                                    timestamp, size.value_or(0), accessCount.value_or(0), lastAccessed,
                                    checksum.value_or(""), storedPinned || isFavorite, pinnedAt,
                                    std::move(previewText), std::move(category), syncRevision, contentModifiedAt,
                                    kind, std::move(edit), std::move(sourceApplication),
                                    std::move(sourceBundleIdentifier), std::move(originDeviceID));
}

std::optional<ClipboardHistoryMetadata> ClipboardHistoryMetadata::fromFlatJSON(const FlatJSONObject& object) {
    const FlatValue* idValue = flatMember(object, "id");
    const FlatValue* timestampValue = flatMember(object, "timestamp");
    // Gives none where fromJson would throw, which leaves it to that method to raise the error.
    if (idValue == nullptr || idValue->kind != FlatValue::Kind::string) return std::nullopt;
    if (timestampValue == nullptr || !timestampValue->isNumber()) return std::nullopt;
    // A null edit is already hidden by flatMember, so just a value that is really there turns the
    // row away. This is also why the constructor call below can pass std::nullopt for the edit.
    if (flatMember(object, "edit") != nullptr) return std::nullopt;

    std::optional<std::vector<ClipboardContentType>> contentTypes;
    if (const FlatValue* types = flatMember(object, "contentTypes");
        types != nullptr && types->kind == FlatValue::Kind::stringArray) {
        contentTypes.emplace();
        contentTypes->reserve(types->strings.size());
        for (const auto& raw : types->strings) {
            const auto type = fromRawValue<ClipboardContentType>(raw);
            if (!type) {
                // Drops the types gathered so far as well. A dropped list, a missing one and an
                // empty one all end as an empty vector below.
                contentTypes.reset();
                break;
            }
            contentTypes->push_back(*type);
        }
    }
    std::optional<ClipboardItemKind> kind;
    // Both a missing kind and an unrecognised one end as none, and the row still stands.
    if (const auto raw = flatString(object, "kind")) kind = fromRawValue<ClipboardItemKind>(*raw);

    const bool storedPinned = flatBool(object, "isPinned").value_or(false);
    const auto pinnedAt = flatDate(object, "pinnedAt");
    const bool isFavorite = flatBool(object, "isFavorite").value_or(false);
    // A retired favourite takes the reading time as its pin date: fromJson's to give.
    if (!pinnedAt && isFavorite) return std::nullopt;

    return ClipboardHistoryMetadata(std::string(idValue->string), contentTypes.value_or(std::vector<ClipboardContentType>{}),
                                    Date(timestampValue->asDouble()), flatInt64(object, "size").value_or(0),
                                    flatInt64(object, "accessCount").value_or(0), flatDate(object, "lastAccessed"),
                                    flatString(object, "checksum").value_or(""), storedPinned || isFavorite, pinnedAt,
                                    flatString(object, "previewText"), flatString(object, "category"),
                                    flatInt64(object, "syncRevision"), flatDate(object, "contentModifiedAt"), kind,
                                    std::nullopt, flatString(object, "sourceApplication"),
                                    flatString(object, "sourceBundleIdentifier"), flatString(object, "originDeviceID"));
}

// The reading time matters just for a retired favourite without a pin date. A caller decoding many
// rows can pass one time to all of them, so that such rows share the same pin date.
ClipboardHistoryMetadata ClipboardHistoryMetadata::decode(std::string_view text, Date readingTime) {
    return fromJson(JsonCoding::parse(text), readingTime);
}

} // namespace velmora
