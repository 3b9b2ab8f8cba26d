/*
 * Checks how an image is re-encoded for saving and which form of a clip is offered for sharing. A
 * fake codec stands in for real image work: it accepts bytes that start with "IMG" and returns the
 * format and quality as text, so a test can read which arguments reached it. The export tests use
 * it to provoke each failure, and the share test uses its canRead to decide whether image data
 * counts as an image.
 */
#include "app/intelligence/ImageExportService.hpp"
#include "app/intelligence/ShareItemsService.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using ImageExportService::Format;

// Reads bytes starting "IMG" as an image; writes them back tagged with the format and quality.
class TaggingCodec final : public ImageExportService::Codec {
public:
    // Looked at after the input has been accepted, so unreadable bytes still report undecodable
    // while this is set.
    bool failWriting = false;
    Result transcode(const Bytes& image, Format format, int quality) const override {
        if (!canRead(image)) return {Outcome::undecodable, {}};
        if (failWriting) return {Outcome::encodingFailed, {}};
        // For JPEG at quality 90 the returned bytes spell "jpeg@90".
        const std::string tag = std::string(ImageExportService::rawValue(format)) + "@" + std::to_string(quality);
        return {Outcome::encoded, Bytes(tag.begin(), tag.end())};
    }
    bool canRead(const Bytes& image) const override {
        // The length is tested first, so inputs shorter than three bytes are refused without being
        // indexed.
        return image.size() >= 3 && image[0] == 'I' && image[1] == 'M' && image[2] == 'G';
    }
};

// Case is ignored and the extension comes without its dot, so ".png" gives no format, just like an
// empty or unknown one.
TEST(ImageExportServiceTest, FormatFromTheFileExtension) {
    const std::vector<std::pair<std::string, std::optional<Format>>> cases = {
        {"png", Format::png}, {"PNG", Format::png},   {"jpg", Format::jpeg}, {"JPG", Format::jpeg},
        {"jpeg", Format::jpeg}, {"tif", Format::tiff}, {"TIF", Format::tiff}, {"tiff", Format::tiff},
        {"gif", std::nullopt}, {"", std::nullopt},     {".png", std::nullopt},
    };
    for (const auto& [extension, format] : cases) {
        EXPECT_EQ(ImageExportService::formatForFileExtension(extension), format) << extension;
    }
}

TEST(ImageExportServiceTest, EncodesJPEGAtQuality90AndReportsBothFailures) {
    TaggingCodec codec;
    const Bytes image{'I', 'M', 'G'};
    const Bytes jpeg = ImageExportService::encode(image, Format::jpeg, codec);
    EXPECT_EQ(std::string(jpeg.begin(), jpeg.end()), "jpeg@90");

    // Returns nothing when encode does not throw, so a missing error fails the comparison. The
    // codec is captured by reference, which lets the later change to failWriting take effect.
    const auto failure = [&](const Bytes& input, Format format) -> std::optional<ImageExportService::ExportError> {
        try {
            ImageExportService::encode(input, format, codec);
        } catch (const ImageExportService::ExportError& error) {
            return error;
        }
        return std::nullopt;
    };
    // An undecodable input carries no format, since the image was never read; a failed encoding
    // names the format that was asked for.
    EXPECT_EQ(failure(Bytes{'x'}, Format::tiff),
              ImageExportService::ExportError(ImageExportService::ExportError::Kind::undecodable, std::nullopt));
    codec.failWriting = true;
    EXPECT_EQ(failure(image, Format::tiff),
              ImageExportService::ExportError(ImageExportService::ExportError::Kind::encodingFailed, Format::tiff));
}

TEST(ShareItemsServiceTest, ChoosesTheImageThenTheLinkThenTheText) {
    TaggingCodec codec;
    using namespace ShareItemsService;
    const Bytes image{'I', 'M', 'G'};
    struct Case {
        std::string name;
        std::string content;
        ClipboardContentTypeSet types;
        std::optional<Bytes> imageData;
        Item expected;
    };
    // The content types decide what is tried, not the text alone. A link type trims the text and
    // needs a web address: "example.com" has no scheme and the file address is not offered as a
    // link, so both stay text. A clip typed as text keeps even its surrounding spaces. An image
    // type without readable data falls through to the link or the text.
    const std::vector<Case> cases = {
        {"readable image", "pic", {ClipboardContentType::image, ClipboardContentType::url}, image, ImageItem{image}},
        {"image without data", "pic", {ClipboardContentType::image}, std::nullopt, TextItem{"pic"}},
        {"unreadable image with a link", "https://example.com/a",
         {ClipboardContentType::image, ClipboardContentType::url}, Bytes{'x'}, LinkItem{"https://example.com/a"}},
        {"link with spaces around", "  https://example.com/a\n", {ClipboardContentType::webLink}, std::nullopt,
         LinkItem{"https://example.com/a"}},
        {"bare host name", "example.com", {ClipboardContentType::url}, std::nullopt, TextItem{"example.com"}},
        {"file link", "file:///etc/passwd", {ClipboardContentType::url}, std::nullopt, TextItem{"file:///etc/passwd"}},
        {"text that is a link", " https://example.com ", {ClipboardContentType::text}, std::nullopt,
         TextItem{" https://example.com "}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(item(c.content, c.types, c.imageData, codec), c.expected) << c.name;
    }
}

} // namespace
} // namespace velmora::testing
