#pragma once

#include "app/security/validation/ImageFormat.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Logger.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class ImageCodec;
struct ImageHeaderProperties;

struct ValidatedImageData {
    Bytes data = {};
    ImageFormat format = ImageFormat::png;
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
};

struct ValidatedPath {
    std::string originalPath = {};
    std::string normalizedPath = {};
    bool isDirectory = false;
    std::int64_t fileSize = 0;
    std::string fileExtension = {};
};

struct ValidatedText {
    std::string text = {};
    std::size_t length = 0;
};

// Held by owners that keep the validator without calling it.
class ContentValidatorProtocol {
public:
    virtual ~ContentValidatorProtocol() = default;
};

// A stateless checker of copied content: images, file paths, texts, RTF and
// HTML. Every check answers a validated value or nothing, and logs one line
// naming the reason for a refusal. Safe to call from any thread at once.
//
// An image's pixel size comes from the image codec's header reading (nothing
// is decoded); its alpha and metadata texts from the file's own structures
// (ImageHeaderProperties). Without a codec no image can be vouched for and
// every image is refused.
class ContentValidator final : public ContentValidatorProtocol {
public:
    static constexpr std::size_t maxImageSize = 104'857'600;
    static constexpr std::int64_t maxFileSize = 104'857'600;
    static constexpr std::size_t maxTextLength = 10'485'760;
    static constexpr int maxImageDimension = 10'000;

    explicit ContentValidator(const ImageCodec* codec);

    // The process's one validator. The first call fixes its codec; later calls
    // return the same instance whatever they pass.
    static ContentValidator& shared(const ImageCodec* codec = nullptr);

    std::optional<ValidatedImageData> validateImageData(const Bytes& data) const;
    std::optional<ValidatedPath> validateFilePath(const std::string& path) const;
    std::optional<ValidatedText> validateTextContent(std::string_view text) const;
    std::optional<Bytes> sanitizeRTF(const Bytes& data) const;
    std::string stripHTMLTags(std::string_view html) const;

    // Internal steps, open for tests.
    static std::optional<ImageFormat> detectImageFormat(const Bytes& data);
    bool containsSuspiciousMetadata(const ImageHeaderProperties& properties) const;
    bool containsMaliciousPatterns(std::string_view text) const;
    static std::optional<std::size_t> skipDelimitedConstruct(std::string_view text, std::size_t position);
    // The standardised form of a path: a leading "~" expanded, "." components
    // and repeated separators removed, ".." resolved against the component
    // before it where there is one. A relative path stays relative.
    static std::string standardizedPath(std::string_view path);

private:
    const ImageCodec* codec_;
    Logger logger_{"ContentValidation"};
};

} // namespace velmora
