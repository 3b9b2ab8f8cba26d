#include "app/model/preview/ImageCapturePolicy.hpp"
#include "app/capture/ImageStorageEncoder.hpp"
#include "app/capture/PasswordCapturePolicy.hpp"

#include <gtest/gtest.h>

#include <map>

namespace velmora {
namespace {

Bytes filled(std::size_t size, std::uint8_t value = 7) { return Bytes(size, value); }

CaptureSecretScreen screenWith(std::set<std::string> credentials, std::set<std::string> registered,
                               std::set<std::string> passwords) {
    CaptureSecretScreen screen;
    const auto none = [](std::string_view) { return false; };
    screen.hasContentFinding = none;
    screen.containsSecretBeyondBound = none;
    screen.isLikelyCredential = [](std::string_view, const std::optional<std::string>&) { return false; };
    screen.hasGenericCredentialFinding = [credentials](std::string_view t) { return credentials.count(std::string(t)) > 0; };
    screen.isRegisteredSecret = [registered](std::string_view t) { return registered.count(std::string(t)) > 0; };
    screen.isSymbolBearingPassword = [passwords](std::string_view t) { return passwords.count(std::string(t)) > 0; };
    return screen;
}

TEST(PasswordCapturePolicyTest, TheSettingIsOnUnlessAFalseFlagIsStored) {
    auto defaults = UserDefaults::makeInMemory();
    EXPECT_TRUE(PasswordCapturePolicy::excludesPasswords(*defaults));
    defaults->set("ExcludePasswords", "no");
    EXPECT_TRUE(PasswordCapturePolicy::excludesPasswords(*defaults)) << "a text reads as on";
    defaults->set("ExcludePasswords", false);
    EXPECT_FALSE(PasswordCapturePolicy::excludesPasswords(*defaults));
}

TEST(PasswordCapturePolicyTest, ExcludesBrowserPasswordsAndLabelledCredentials) {
    using Exclusion = PasswordCapturePolicy::Exclusion;
    const auto screen = screenWith({"password: hunter2"}, {"R3g!stered#pw", "registered-plain"}, {"Xy7$kL9!qR", "R3g!stered#pw"});
    struct BrowserCase {
        std::optional<std::string> text, source;
        bool setting;
        std::optional<Exclusion> exclusion;
    };
    const std::vector<BrowserCase> browserCases{
        {"Xy7$kL9!qR", "firefox", true, Exclusion::browserPasswordManagerCopy},
        {"Xy7$kL9!qR", "google-chrome-unstable", true, Exclusion::browserPasswordManagerCopy},
        {"Xy7$kL9!qR", "org.gnome.TextEditor", true, std::nullopt},
        {"Xy7$kL9!qR", "my-firefox", true, std::nullopt},
        {"Xy7$kL9!qR", std::nullopt, true, std::nullopt},
        {"Xy7$kL9!qR", "firefox", false, std::nullopt},
        {"plain words", "firefox", true, std::nullopt},
        {"", "firefox", true, std::nullopt},
    };
    for (const auto& c : browserCases) {
        SCOPED_TRACE(c.text.value_or("") + " from " + c.source.value_or("-"));
        EXPECT_EQ(PasswordCapturePolicy::browserCopyExclusion(c.text, c.source, c.setting, screen), c.exclusion);
    }
    struct LabelledCase {
        std::optional<std::string> text;
        bool setting;
        std::optional<Exclusion> exclusion;
    };
    const std::vector<LabelledCase> labelledCases{
        {"password: hunter2", true, Exclusion::labelledCredential},
        {"R3g!stered#pw", true, Exclusion::labelledCredential},
        {"registered-plain", true, std::nullopt},
        {"R3g!stered#pw", false, std::nullopt},
        {std::nullopt, true, std::nullopt},
    };
    for (const auto& c : labelledCases) {
        SCOPED_TRACE(c.text.value_or("-"));
        EXPECT_EQ(PasswordCapturePolicy::labelledCredentialExclusion(c.text, c.setting, screen), c.exclusion);
    }
    EXPECT_EQ(PasswordCapturePolicy::browserCopyExclusion("Xy7$kL9!qR", "firefox", true, CaptureSecretScreen{}),
              Exclusion::browserPasswordManagerCopy)
        << "an unconfigured screen asks the live heuristic";
}

TEST(ImageCapturePolicyTest, TheCapComesFromTheSettingInMebibytes) {
    auto defaults = UserDefaults::makeInMemory();
    EXPECT_EQ(ImageCapturePolicy::maxImageBytes(*defaults), 104'857'600);
    const std::vector<std::pair<DefaultsValue, std::int64_t>> cases{
        {DefaultsValue(0), 0}, {DefaultsValue(-5), 0}, {DefaultsValue(4096), 2048LL * 1048576},
        {DefaultsValue(3), 3 * 1048576}, {DefaultsValue("big"), 104'857'600},
    };
    for (const auto& [stored, bytes] : cases) {
        defaults->set("MaxImageSize", stored);
        EXPECT_EQ(ImageCapturePolicy::maxImageBytes(*defaults), bytes);
    }
}

TEST(ImageCapturePolicyTest, MigratesTheLegacyDefaultCapsOnce) {
    struct Case {
        std::optional<std::int64_t> version, stored;
        std::int64_t shownBefore;
        bool changed;
        std::optional<std::int64_t> after;
    };
    const std::vector<Case> cases{
        {std::nullopt, 10, 100, true, 100}, {1, 10, 10, false, 10}, {0, 50, 100, true, 100},
        {1, 50, 100, true, 100},           {0, 75, 75, false, 75},  {2, 10, 10, false, 10},
        {std::nullopt, std::nullopt, 100, false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto defaults = UserDefaults::makeInMemory();
        if (c.version) defaults->set("ImageCapturePolicyDefaultsVersion", *c.version);
        if (c.stored) defaults->set("MaxImageSize", *c.stored);
        EXPECT_EQ(ImageCapturePolicy::storedMaxImageMB(*defaults), c.shownBefore);
        if (c.stored == 10 && c.version.value_or(0) == 0) {
            EXPECT_EQ(ImageCapturePolicy::maxImageBytes(*defaults), 10 * 1048576) << "the cap is the stored value until migrated";
        }
        EXPECT_EQ(ImageCapturePolicy::migrateLegacyDefaultCap(*defaults), c.changed);
        const auto stored = defaults->objectForKey("MaxImageSize");
        EXPECT_EQ(stored ? std::optional(*stored->getIf<std::int64_t>()) : std::nullopt, c.after);
        EXPECT_EQ(defaults->integerForKey("ImageCapturePolicyDefaultsVersion"), 2);
    }
}

TEST(ImageCapturePolicyTest, DropsAlternatesLargestFirstThenEverythingWhenTheMainImageIsOver) {
    using Policy = ImageCapturePolicy;
    const std::set<std::string> imageTypes{"image/png", "image/tiff", "image/jpeg"};
    auto copy = [] {
        ClipboardData data;
        data.text = "caption";
        data.image = filled(100);
        data.imageFormatRaw = "jpeg";
        data.ocrResult = OCRResult("seen", {}, 1.0f, std::nullopt, Date(0), {});
        data.customData = {{"image/png", filled(60)}, {"image/tiff", filled(80)}, {"text/x-moz-url", filled(5)}};
        data.contentTypes = {ClipboardContentType::text, ClipboardContentType::image, ClipboardContentType::custom};
        return data;
    };
    struct Case {
        std::int64_t cap;
        bool exclude;
        Policy::Outcome outcome;
        std::vector<std::string> customLeft;
        bool imageLeft;
    };
    const std::vector<Case> cases{
        {240, false, Policy::Unchanged{}, {"image/png", "image/tiff", "text/x-moz-url"}, true},
        {239, false, Policy::DroppedAlternates{1, 80}, {"image/png", "text/x-moz-url"}, true},
        {100, false, Policy::DroppedAlternates{2, 140}, {"text/x-moz-url"}, true},
        {99, false, Policy::ExceedsCap{240}, {"text/x-moz-url"}, false},
        {0, false, Policy::Unchanged{}, {"image/png", "image/tiff", "text/x-moz-url"}, true},
        {0, true, Policy::ImagesExcluded{240}, {"text/x-moz-url"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cap);
        auto data = copy();
        EXPECT_EQ(Policy::apply(data, imageTypes, c.cap, c.exclude), c.outcome);
        std::vector<std::string> left;
        for (const auto& [type, bytes] : data.customData) left.push_back(type);
        EXPECT_EQ(left, c.customLeft);
        EXPECT_EQ(data.image.has_value(), c.imageLeft);
        EXPECT_EQ(data.contentTypes.contains(ClipboardContentType::image), c.imageLeft);
        EXPECT_EQ(data.ocrResult.has_value(), c.imageLeft);
        EXPECT_TRUE(data.contentTypes.contains(ClipboardContentType::custom)) << "other custom data keeps the tag";
        EXPECT_EQ(data.text, "caption");
    }

    ClipboardData onlyImages;
    onlyImages.image = filled(10);
    onlyImages.customData = {{"image/png", filled(4)}};
    onlyImages.contentTypes = {ClipboardContentType::image, ClipboardContentType::custom};
    EXPECT_EQ(Policy::apply(onlyImages, imageTypes, 0, true), Policy::Outcome(Policy::ImagesExcluded{14}));
    EXPECT_TRUE(onlyImages.contentTypes.empty()) << "no custom data left, so no custom tag";

    ClipboardData textOnly;
    textOnly.text = "t";
    EXPECT_EQ(Policy::apply(textOnly, imageTypes, 1, true), Policy::Outcome(Policy::Unchanged{}));
}

// A codec with scripted answers, keyed by the input's first byte.
class ScriptedCodec : public ImageCodec {
public:
    std::map<std::uint8_t, PixelSize> sizes;
    std::map<std::uint8_t, Bytes> pngs;
    std::optional<PixelSize> pixelSize(const Bytes& image) const override {
        auto found = image.empty() ? sizes.end() : sizes.find(image.front());
        return found == sizes.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<PNGRecoding> recodeAsPNG(const Bytes& image) const override {
        const auto size = pixelSize(image);
        if (!size) return std::nullopt;
        auto found = pngs.find(image.front());
        return PNGRecoding{*size, found == pngs.end() ? std::nullopt : std::optional(found->second)};
    }
};

TEST(ImageStorageEncoderTest, KeepsThePNGOfATIFFOnlyWhenSameRasterAndStrictlySmaller) {
    ScriptedCodec codec;
    codec.sizes = {{1, {4, 4}}, {2, {4, 4}}, {3, {4, 4}}, {9, {4, 4}}, {8, {5, 4}}, {4, {4, 4}}};
    codec.pngs = {{1, filled(99, 9)}, {2, filled(100, 9)}, {3, filled(50, 8)}};
    const std::vector<std::tuple<Bytes, ClipboardImageFormat, Bytes, ClipboardImageFormat>> cases{
        {filled(100, 1), ClipboardImageFormat::tiff, filled(99, 9), ClipboardImageFormat::png},
        {filled(100, 2), ClipboardImageFormat::tiff, filled(100, 2), ClipboardImageFormat::tiff},
        {filled(100, 3), ClipboardImageFormat::tiff, filled(100, 3), ClipboardImageFormat::tiff},
        {filled(100, 4), ClipboardImageFormat::tiff, filled(100, 4), ClipboardImageFormat::tiff},
        {filled(100, 5), ClipboardImageFormat::tiff, filled(100, 5), ClipboardImageFormat::tiff},
        {filled(100, 1), ClipboardImageFormat::jpeg, filled(100, 1), ClipboardImageFormat::jpeg},
        {filled(100, 1), ClipboardImageFormat::png, filled(100, 1), ClipboardImageFormat::png},
    };
    for (const auto& [input, format, output, outputFormat] : cases) {
        SCOPED_TRACE(std::to_string(input.front()) + " " + std::string(rawValue(format)));
        const auto result = ImageStorageEncoder::normalizedForStorage(input, format, codec);
        EXPECT_EQ(result.data, output);
        EXPECT_EQ(result.format, outputFormat);
    }
}

TEST(ClipboardImageFormatTest, RawValuesTypesAndFileExtensions) {
    EXPECT_EQ(storedClipboardImageFormat(std::nullopt), ClipboardImageFormat::unknown);
    EXPECT_EQ(storedClipboardImageFormat(std::string("PNG")), ClipboardImageFormat::unknown);
    EXPECT_EQ(storedClipboardImageFormat(std::string("webp")), ClipboardImageFormat::webp);
    EXPECT_EQ(pasteboardType(ClipboardImageFormat::unknown), "image/tiff");
    EXPECT_EQ(pasteboardType(ClipboardImageFormat::pdf), "application/pdf");
    EXPECT_EQ(formatForImageFileExtension("jpg"), ClipboardImageFormat::jpeg);
    EXPECT_EQ(formatForImageFileExtension("tif"), ClipboardImageFormat::tiff);
    EXPECT_EQ(formatForImageFileExtension("bmp"), ClipboardImageFormat::unknown);
    EXPECT_EQ(formatForImageFileExtension("svg"), std::nullopt);
}

} // namespace
} // namespace velmora
