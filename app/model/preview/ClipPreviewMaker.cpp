/*
 * Builds a clip's list label by trying its representations in a fixed order and returning at the
 * first one that applies. Text and the text drawn from RTF or HTML are cut to the preview length,
 * while the other kinds get a composed label. File sizes are read from disk at the time of the
 * call, so a preview of files depends on what is there at that moment.
 */
#include "app/model/preview/ClipPreviewMaker.hpp"

#include "app/model/preview/LinkTitleSources.hpp"
#include "app/model/preview/RtfPlainText.hpp"
#include "app/model/classification/ContentClassifier.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>

namespace velmora {

namespace {

std::optional<std::string> pathOf(const std::string& fileURL) {
    auto url = UrlComponents::parse(fileURL);
    // A URL that does not parse or has another scheme gives no path; lastPathComponent() then
    // works on the URL's text and fileSize() returns 0.
    if (!url || url->lowercasedScheme() != "file") return std::nullopt;
    return UrlComponents::percentDecode(url->path);
}

std::string lastPathComponent(const std::string& fileURL) {
    auto path = pathOf(fileURL).value_or(fileURL);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos || path == "/" ? path : path.substr(slash + 1);
}

// A colour as the desktop puts it on the clipboard: red, green, blue and alpha,
// 16 bits each, little-endian.
std::optional<std::string> hexColor(const Bytes& data) {
    if (data.size() != 8) return std::nullopt;
    auto channel = [&data](std::size_t i) {
        // Scales 0...65535 to 0...255 with rounding: the bytes 00 80 are 32768, which gives
        // 127.502 and so 128, printed as 80.
        const double value = static_cast<double>(data[2 * i] | (data[2 * i + 1] << 8)) / 65535.0;
        return static_cast<unsigned>(std::lround(value * 255));
    };
    // Six digits and the terminator fit. Alpha is required by the size check but is not shown.
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", channel(0), channel(1), channel(2));
    return std::string(text);
}

ClipboardPreview truncated(const std::string& text, ClipboardContentType type) {
    // Characters are left past the preview exactly when it ends before the text does: a long
    // text is walked only as far as the preview reaches, never counted whole.
    std::string shown = Text::prefix(text, ClipPreviewMaker::previewLength);
    const bool longer = shown.size() < text.size();
    return {std::move(shown), longer, type};
}

} // namespace

std::int64_t ClipPreviewMaker::fileSize(const std::string& fileURL) {
    const auto path = pathOf(fileURL);
    struct stat info {};
    if (!path || lstat(path->c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.st_size);
}

ClipboardPreview ClipPreviewMaker::makePreview(const ClipboardData& data, const ImageCodec* codec) {
    if (data.contentTypes.contains(ClipboardContentType::color)) {
        const auto stored = data.customData.find(std::string(PasteboardTypes::color));
        // Colour data that is absent or not 8 bytes long still ends the search here, with the
        // plain label "Color".
        const auto hex = stored == data.customData.end() ? std::nullopt : hexColor(stored->second);
        return {hex ? "#" + *hex : "Color", false, ClipboardContentType::color};
    }
    // Text that is present decides the preview even when it is empty; the image, files and rich
    // text are then not looked at.
    if (data.text) {
        if (auto link = ContentClassifier::detectWebLink(*data.text)) {
            return {link->absoluteString(), false, ClipboardContentType::webLink};
        }
        return truncated(*data.text, ClipboardContentType::text);
    }
    if (data.image) {
        const auto bytes = ByteCountFormatter::format(static_cast<std::int64_t>(data.image->size()));
        // Without a codec, or when it cannot measure the image, the label carries the byte count
        // alone.
        const auto size = codec ? codec->pixelSize(*data.image) : std::nullopt;
        const std::string sizePart = size ? std::to_string(size->width) + "\u00D7" + std::to_string(size->height) + " (" + bytes + ")"
                                          : "(" + bytes + ")";
        // Images are tested before files, so a clip with both is shown as an image. When exactly
        // one file came along, its name takes the place of the word "Image".
        const bool oneFile = data.fileURLs && data.fileURLs->size() == 1;
        return {(oneFile ? lastPathComponent(data.fileURLs->front()) + " \u2014 " : std::string("Image ")) + sizePart, false,
                ClipboardContentType::image, static_cast<std::int64_t>(data.image->size())};
    }
    if (data.fileURLs && !data.fileURLs->empty()) {
        const auto& urls = *data.fileURLs;
        if (urls.size() == 1) {
            const auto name = lastPathComponent(urls.front());
            // The full name stays in the text; the flag compares the name alone with the limit,
            // without the size that follows it.
            return {name + " (" + ByteCountFormatter::format(fileSize(urls.front())) + ")",
                    Text::characterCount(name) > previewLength, ClipboardContentType::file};
        }
        std::int64_t total = 0;
        std::string names;
        for (const auto& url : urls) {
            // A file that cannot be read adds 0, so the total covers just those that could be
            // measured.
            total += fileSize(url);
            names += (names.empty() ? "" : ", ") + lastPathComponent(url);
        }
        return {std::to_string(urls.size()) + " files (" + ByteCountFormatter::format(total) + "): " + names,
                Text::characterCount(names) > previewLength, ClipboardContentType::file};
    }
    if (data.rtf) {
        const std::string_view raw(reinterpret_cast<const char*>(data.rtf->data()), data.rtf->size());
        // When no plain text can be extracted, the label falls back to the size of the RTF data.
        if (auto plain = RtfPlainText::extract(raw)) return truncated(*plain, ClipboardContentType::rtf);
        return {"Rich Text (" + ByteCountFormatter::format(static_cast<std::int64_t>(data.rtf->size())) + ")", false,
                ClipboardContentType::rtf};
    }
    if (data.html) {
        const std::string html(data.html->begin(), data.html->end());
        // HTML that is not valid UTF-8 falls through to "Mixed Content", while valid HTML with
        // nothing left after its tags are removed is labelled "HTML Content".
        if (Text::isValidUtf8(html)) {
            const auto stripped = Text::trimmingSpacesAndNewlines(LinkTitleSources::withoutTags(html));
            if (stripped.empty()) return {"HTML Content", false, ClipboardContentType::html};
            return truncated(stripped, ClipboardContentType::html);
        }
    }
    return {"Mixed Content", false, ClipboardContentType::mixed};
}

} // namespace velmora
