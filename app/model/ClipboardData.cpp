/*
 * Converts a clip's full payload to JSON text and back. payloadJson() lays out the keys once and
 * takes the byte encoder as a parameter: toJson() and encode() use JsonCoding::bytes, while
 * encodeInPieces() and encodedSize() use a StreamedJsonText, so the layout cannot differ between
 * them. Reading ends in fromReader(), whether it starts from a parsed value or from text. A new
 * field needs its key in both payloadJson() and fromReader(), or it is lost on a round trip.
 */
#include "app/model/ClipboardData.hpp"

#include "app/model/ClipDates.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "app/model/json/JsonObjectReader.hpp"
#include "app/model/json/StreamedJsonText.hpp"
#include "platform/foundation/UrlComponents.hpp"

#include <array>
#include <optional>
#include <string>

namespace velmora {

namespace {

// The free primaryContentType() keeps its own list in this same order, so a change of order
// belongs in both. With html and image present, image wins because it stands earlier.
constexpr std::array<ClipboardContentType, 7> primaryOrder = {
    ClipboardContentType::text,  ClipboardContentType::image, ClipboardContentType::file,
    ClipboardContentType::color, ClipboardContentType::rtf,   ClipboardContentType::html,
    ClipboardContentType::custom,
};

Json contentTypesJson(const ClipboardContentTypeSet& types) {
    Json array = Json::array();
    // members() gives declaration order, so html inserted before text is still written as text,
    // html.
    for (ClipboardContentType type : types.members()) {
        array.push_back(rawValue(type));
    }
    return array;
}

std::string readURLString(const Json& value, const std::string& path) {
    std::string text = JsonCoding::readString(value, path);
    if (text.empty() || !UrlComponents::parse(text)) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, path, "Invalid URL string");
    }
    // Parsing serves only as a check; the text is returned exactly as stored, not rebuilt from its
    // parsed parts.
    return text;
}

// The record's JSON with every byte value made by `bytes` (JsonCoding::bytes, or a
// StreamedJsonText's value).
template <typename BytesValue>
Json payloadJson(const ClipboardData& data, BytesValue&& bytes) {
    Json json = Json::object();
    // Presence is tested here, not content: a text that is present but empty still writes its key.
    if (data.text) {
        json["text"] = *data.text;
    }
    if (data.rtf) {
        json["rtf"] = bytes(*data.rtf);
    }
    if (data.html) {
        json["html"] = bytes(*data.html);
    }
    if (data.url) {
        json["url"] = *data.url;
    }
    if (data.image) {
        json["image"] = bytes(*data.image);
    }
    if (data.imageFormatRaw) {
        json["imageFormatRaw"] = *data.imageFormatRaw;
    }
    if (data.fileURLs) {
        json["fileURLs"] = *data.fileURLs;
    }
    if (data.fileBookmarks) {
        Json array = Json::array();
        // Empty bookmarks are written too. Skipping them would shift the later ones away from
        // their entries in fileURLs.
        for (const Bytes& bookmark : *data.fileBookmarks) {
            array.push_back(bytes(bookmark));
        }
        json["fileBookmarks"] = std::move(array);
    }
    Json custom = Json::object();
    for (const auto& [type, value] : data.customData) {
        custom[type] = bytes(value);
    }
    json["customData"] = std::move(custom);
    json["contentTypes"] = contentTypesJson(data.contentTypes);
    if (data.ocrResult) {
        json["ocrResult"] = data.ocrResult->toJson();
    }
    if (data.title) {
        json["title"] = *data.title;
    }
    if (data.linkTitle) {
        json["linkTitle"] = *data.linkTitle;
    }
    if (data.note) {
        json["note"] = *data.note;
    }
    // This asks whether a value is set, not whether it is true: a stored false is written as
    // false, and only an unset one leaves the key out.
    if (data.hasSensitiveData) {
        json["hasSensitiveData"] = *data.hasSensitiveData;
    }
    json["contentRuleCategory"] = data.contentRuleCategory.toJson();
    json["copiedFromBrowser"] = data.copiedFromBrowser.toJson();
    json["originDeviceID"] = data.originDeviceID.toJson();
    // Last, so that a record's encoded size grows by exactly these keys' text.
    if (data.capturedAt) {
        json["capturedAt"] = JsonCoding::date(*data.capturedAt);
    }
    if (data.contentModifiedAt) {
        json["contentModifiedAt"] = JsonCoding::date(*data.contentModifiedAt);
    }
    return json;
}

} // namespace

ClipboardContentType ClipboardData::primaryContentType() const {
    for (ClipboardContentType type : primaryOrder) {
        if (contentTypes.contains(type)) {
            return type;
        }
    }
    // Reached by an empty set and by one that holds only types outside the list, such as code or
    // url. The free primaryContentType() ends differently, with the set's first member or unknown.
    return ClipboardContentType::mixed;
}

Json ClipboardData::toJson() const {
    return payloadJson(*this, [](std::span<const std::uint8_t> value) { return JsonCoding::bytes(value); });
}

namespace {

// Returned by reference, so that the setter replaces the same object notePayloadEncoding() calls.
// As a function-local static it is made on first use.
std::function<void()>& payloadEncodingObserver() {
    static std::function<void()> observer;
    return observer;
}

void notePayloadEncoding() {
    // No observer is an empty std::function, which tests false; calling it would throw
    // std::bad_function_call.
    if (const auto& observer = payloadEncodingObserver()) observer();
}

} // namespace

void ClipboardData::setEncodingObserverForTesting(std::function<void()> observer) {
    payloadEncodingObserver() = std::move(observer);
}

std::string ClipboardData::encode() const {
    // Noted here and not in toJson(), so each encode is reported once and a bare toJson() is not
    // reported.
    notePayloadEncoding();
    return JsonCoding::encode(toJson());
}

void ClipboardData::encodeInPieces(const std::function<void(std::string_view)>& sink) const {
    notePayloadEncoding();
    // The spans handed to text point into this record's own fields, so the record must not change
    // while write() runs.
    StreamedJsonText::write(
        [this](StreamedJsonText& text) {
            return payloadJson(*this, [&text](std::span<const std::uint8_t> value) { return text.bytes(value); });
        },
        {}, sink);
}

std::size_t ClipboardData::encodedSize() const {
    // Measuring counts as an encoding for the observer, just like producing the text.
    notePayloadEncoding();
    // Counted from the large byte values, without writing their Base64.
    return StreamedJsonText::size(
        [this](StreamedJsonText& text) {
            return payloadJson(*this, [&text](std::span<const std::uint8_t> value) { return text.bytes(value); });
        },
        {});
}

ClipboardData ClipboardData::fromJson(const Json& value) { return fromReader(JsonObjectReader(value, "")); }

ClipboardData ClipboardData::fromReader(const JsonObjectReader& reader) {
    ClipboardData data;
    data.text = reader.optionalString("text");
    data.rtf = reader.optionalBytes("rtf");
    data.html = reader.optionalBytes("html");
    data.url = reader.optionalString("url");
    data.image = reader.optionalBytes("image");
    data.imageFormatRaw = reader.optionalString("imageFormatRaw");
    if (const Json* urls = reader.find("fileURLs")) {
        std::string path = reader.pathOf("fileURLs");
        const Json& array = JsonCoding::readArray(*urls, path);
        std::vector<std::string> list;
        list.reserve(array.size());
        for (std::size_t i = 0; i < array.size(); ++i) {
            // One bad URL fails the whole record, and the index in the path lets the error name
            // the entry.
            list.push_back(readURLString(array[i], JsonCoding::elementPath(path, i)));
        }
        // An empty array becomes a list that is present and empty, apart from a missing key, which
        // leaves the field absent.
        data.fileURLs = std::move(list);
    }
    if (const Json* bookmarks = reader.find("fileBookmarks")) {
        std::string path = reader.pathOf("fileBookmarks");
        const Json& array = JsonCoding::readArray(*bookmarks, path);
        std::vector<Bytes> list;
        list.reserve(array.size());
        for (std::size_t i = 0; i < array.size(); ++i) {
            list.push_back(JsonCoding::readBytes(array[i], JsonCoding::elementPath(path, i)));
        }
        data.fileBookmarks = std::move(list);
    }
    if (const Json* custom = reader.find("customData")) {
        JsonObjectReader customReader(*custom, reader.pathOf("customData"));
        for (const auto& [type, bytes] : custom->items()) {
            data.customData[type] = JsonCoding::readBytes(bytes, customReader.pathOf(type));
        }
    }
    if (const Json* types = reader.find("contentTypes")) {
        std::string path = reader.pathOf("contentTypes");
        const Json& array = JsonCoding::readArray(*types, path);
        for (std::size_t i = 0; i < array.size(); ++i) {
            // The set drops repeats and the stored order: html, text, html is held as text and
            // html, and is written back in that order.
            data.contentTypes.insert(
                JsonCoding::readRawValue<ClipboardContentType>(array[i], JsonCoding::elementPath(path, i)));
        }
    }
    if (const Json* ocr = reader.find("ocrResult")) {
        data.ocrResult = OCRResult::fromJson(*ocr, reader.pathOf("ocrResult"));
    }
    data.title = reader.optionalString("title");
    data.linkTitle = reader.optionalString("linkTitle");
    data.note = reader.optionalString("note");
    data.hasSensitiveData = reader.optionalBool("hasSensitiveData");
    // Without its key this field keeps its default-made value, as do the two after it.
    if (const Json* label = reader.find("contentRuleCategory")) {
        data.contentRuleCategory = PaddedContentRuleLabel::fromJson(*label);
    }
    if (const Json* mark = reader.find("copiedFromBrowser")) {
        data.copiedFromBrowser = CopiedFromBrowserMark::fromJson(*mark);
    }
    if (const Json* device = reader.find("originDeviceID")) {
        data.originDeviceID = PaddedOriginDeviceID::fromJson(*device, reader.pathOf("originDeviceID"));
    }
    // A missing key reaches ClipDates::read() as a null pointer, which it accepts. An unusable
    // date costs only the date, where a wrong type in a field such as text or image throws.
    data.capturedAt = ClipDates::read(reader.find("capturedAt"));
    data.contentModifiedAt = ClipDates::read(reader.find("contentModifiedAt"));
    return data;
}

// A picture's Base64 is read straight from the payload's text, never copied in between; a date
// number too large for a double reads as null, so that it goes the way of any other unusable date
// instead of failing the record.
ClipboardData ClipboardData::decode(std::string_view text) {
    // The text is only a view and long strings are read from it later, inside fromReader(), so the
    // caller's buffer has to last until this returns.
    const JsonCoding::ParsedWithLongStrings parsed =
        JsonCoding::parseLeavingLongStrings(text, 64 * 1024, &JsonCoding::parseReadingHugeNumbersAsNull);
    return fromReader(JsonObjectReader(parsed, ""));
}

} // namespace velmora
