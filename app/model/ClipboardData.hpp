#pragma once

#include "app/model/ClipboardContentType.hpp"
#include "app/model/ClipboardContentTypeSet.hpp"
#include "app/model/CopiedFromBrowserMark.hpp"
#include "app/model/json/Json.hpp"
#include "app/model/OCRResult.hpp"
#include "app/model/PaddedContentRuleLabel.hpp"
#include "app/model/PaddedOriginDeviceID.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class JsonObjectReader;

// The full content of one clip: every representation taken from the pasteboard, the
// user's annotations and a few facts fixed at capture. Its JSON text is the plaintext
// of the clip's sealed payload file. A default-made record is the empty record.
struct ClipboardData {
    std::optional<std::string> text;
    std::optional<Bytes> rtf;
    std::optional<Bytes> html;
    std::optional<std::string> url;
    std::optional<Bytes> image;
    // "tiff", "png", "pdf", "jpeg", "heic", "heif", "webp", "gif" or "unknown".
    std::optional<std::string> imageFormatRaw;
    // Absolute file URL strings, in pasteboard order.
    std::optional<std::vector<std::string>> fileURLs;
    // One bookmark per entry of fileURLs; empty where none could be made.
    std::optional<std::vector<Bytes>> fileBookmarks;
    // Further representations keyed by pasteboard type identifier.
    std::map<std::string, Bytes> customData;
    ClipboardContentTypeSet contentTypes;
    std::optional<OCRResult> ocrResult;
    std::optional<std::string> title;
    std::optional<std::string> linkTitle;
    std::optional<std::string> note;
    std::optional<bool> hasSensitiveData;
    // Assigning an optional string runs the category check (over 96 bytes or a NUL: absent).
    PaddedContentRuleLabel contentRuleCategory;
    CopiedFromBrowserMark copiedFromBrowser;
    // Assigning an optional string stores its normalised form.
    PaddedOriginDeviceID originDeviceID;
    // When the clip was copied (or made), and when its content was last changed: the dates
    // of its history row, kept here too so that a row lost with history.sqlite comes back
    // with them. Written only when present; a reader that does not know them skips them,
    // and a value that is not a finite number reads as absent.
    std::optional<Date> capturedAt;
    std::optional<Date> contentModifiedAt;

    // The first of text, image, file, color, rtf, html, custom that contentTypes holds,
    // else mixed.
    ClipboardContentType primaryContentType() const;

    // Optional fields only when present; customData, contentTypes and the three padded
    // fields always. Throws FoundationJSONWriter::EncodingError (from encode) when the
    // OCR result holds a non-finite number.
    Json toJson() const;
    std::string encode() const;
    // encode()'s text handed to `sink` in order, a bounded piece at a time: large
    // byte fields are written as Base64 piece by piece, never held whole.
    void encodeInPieces(const std::function<void(std::string_view)>& sink) const;
    // The length of encode()'s text, without holding it.
    std::size_t encodedSize() const;
    // Called on the thread of each encode, encodeInPieces and encodedSize, at its start; none by
    // default. For a test that looks at where payloads are encoded: set it while no other thread
    // encodes.
    static void setEncodingObserverForTesting(std::function<void()> observer);

    // No key is required; a missing key or null reads as absent (or empty). Throws
    // DecodingError for a wrong JSON type, bad Base64, an invalid URL, an unknown content
    // type, a non-string origin device id or an unreadable OCR result.
    static ClipboardData fromJson(const Json& value);
    static ClipboardData decode(std::string_view text);

private:
    static ClipboardData fromReader(const JsonObjectReader& reader);
};

} // namespace velmora
