#pragma once

#include "app/model/color/ColorFormat.hpp"
#include "app/model/ThumbnailData.hpp"

#include <array>
#include <string_view>
#include <variant>

namespace velmora {

// An action offered on a clip. Three kinds carry a value: a text transform, the image
// format of saveImage and the colour format of copyColorFormat.
struct QuickAction {
    enum class TextTransform {
        uppercase,
        lowercase,
        capitalize,
        reverse,
        removeWhitespace,
        base64Encode,
        base64Decode,
        urlEncode,
        urlEncodeComponent,
        urlDecode,
        jsonFormat,
        minify,
        convertToMarkdown,
        convertToJSON,
        extractLinks,
        extractEmailAddresses,
        extractPhoneNumbers,
        extractDates,
        extractPostalAddresses,
    };

    enum class Kind {
        copy,
        paste,
        deleteItem,
        share,
        pin,
        transform,
        copyPlainText,
        copyFormatted,
        findAndReplace,
        copyImageData,
        saveImage,
        resizeImage,
        convertFormat,
        extractText,
        openInApp,
        revealInFinder,
        quickLook,
        compress,
        rename,
        formatCode,
        syntaxHighlight,
        copyWithoutFormatting,
        detectLanguage,
        copyColorFormat,
        colorPicker,
        screenColorPicker,
    };

    using Value = std::variant<std::monostate, TextTransform, ThumbnailData::ImageFormat, ColorFormat>;

    // For the kinds without a value.
    static QuickAction plain(Kind kind);
    static QuickAction transform(TextTransform transform) { return {Kind::transform, transform}; }
    static QuickAction saveImage(ThumbnailData::ImageFormat format) { return {Kind::saveImage, format}; }
    static QuickAction copyColorFormat(ColorFormat format) { return {Kind::copyColorFormat, format}; }

    Kind kind;
    Value value;

    bool operator==(const QuickAction&) const = default;
};

inline constexpr std::array<QuickAction::TextTransform, 19> allTextTransforms = {
    QuickAction::TextTransform::uppercase,          QuickAction::TextTransform::lowercase,
    QuickAction::TextTransform::capitalize,         QuickAction::TextTransform::reverse,
    QuickAction::TextTransform::removeWhitespace,   QuickAction::TextTransform::base64Encode,
    QuickAction::TextTransform::base64Decode,       QuickAction::TextTransform::urlEncode,
    QuickAction::TextTransform::urlEncodeComponent, QuickAction::TextTransform::urlDecode,
    QuickAction::TextTransform::jsonFormat,         QuickAction::TextTransform::minify,
    QuickAction::TextTransform::convertToMarkdown,  QuickAction::TextTransform::convertToJSON,
    QuickAction::TextTransform::extractLinks,       QuickAction::TextTransform::extractEmailAddresses,
    QuickAction::TextTransform::extractPhoneNumbers, QuickAction::TextTransform::extractDates,
    QuickAction::TextTransform::extractPostalAddresses,
};

// The member name, which is also the transform's identifier ("transform." + name).
std::string_view name(QuickAction::TextTransform transform);

} // namespace velmora
