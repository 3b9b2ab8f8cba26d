/*
 * Tests how colours turn into text and back: recognising a colour in typed text, writing it in
 * each ColorFormat, and storing colour records and folder colours as JSON. The detection and
 * conversion functions are called directly on ColorManager, so no manager, panel or defaults are
 * needed. Some tests feed the output of one direction into the other, which means a change to
 * either the parsers or the converted texts can break them.
 */
#include "app/model/color/ColorFormat.hpp"
#include "app/model/color/ColorInfo.hpp"
#include "app/model/color/ColorManager.hpp"
#include "app/model/json/DecodingError.hpp"
#include "app/model/color/FolderColor.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

struct DetectCase {
    const char* text;
    const char* hex;            // nullptr: no colour
    const char* originalText;   // nullptr: same as text
};

TEST(DetectColor, Table) {
    // Number signs are dropped wherever they stand, so "#f#f#f" leaves three digits, and each is
    // doubled to give FFFFFF. Hex texts of 3, 6 or 8 digits are accepted, and other lengths are
    // refused. For "hsl(120, 100%, 25%)" the green part is 0.5, which rounds to byte 128, or 80 in
    // hex. Percent signs are required in HSL, and RGB channels must be whole numbers.
    const DetectCase cases[] = {
        {"#ff0000", "FF0000", nullptr},
        {"#f#f#f", "FFFFFF", nullptr},
        {"FFF", "FFFFFF", nullptr},
        {"add", "AADDDD", nullptr},                 // hex is tried before names
        {"bad", "BBAADD", nullptr},
        {"decade", "DECADE", nullptr},
        {"123", "112233", nullptr},
        {"#12345678", "123456", nullptr},           // RRGGBBAA
        {"#1234", nullptr, nullptr},
        {"12345", nullptr, nullptr},
        {"1234567", nullptr, nullptr},
        {"0xFF0000", nullptr, nullptr},
        {"red", "FF0000", nullptr},
        {"RED", "FF0000", nullptr},
        {"Grey", "808080", nullptr},
        {"pink", "FF2D55", nullptr},
        {"transparent", "000000", nullptr},
        {"  RGB(255, 0, 0)  ", "FF0000", "RGB(255, 0, 0)"},
        {"rgb(255,0,0,0.5)", "FF0000", nullptr},
        {"rgba(10, 20, 30)", "0A141E", nullptr},
        {"rgba(10, 20, 30, 1.2.3)", "0A141E", nullptr},
        {"rgb(300, 0, 0)", "FF0000", nullptr},       // out of range passes through; hex is capped
        {"rgb(1.5, 0, 0)", nullptr, nullptr},
        {"hsl(0, 100%, 50%)", "FF0000", nullptr},
        {"hsl(120, 100%, 25%)", "008000", nullptr},
        {"HSLA(240, 100%, 50%, 0.3)", "0000FF", nullptr},
        {"hsl(0, 0%, 0%)", "000000", nullptr},
        {"hsl(0, 100, 50)", nullptr, nullptr},
        {"not a colour", nullptr, nullptr},
        {"", nullptr, nullptr},
        {" \n\t", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto info = ColorManager::detectColor(c.text);
        // Has to be an ASSERT, since the checks below read the record. A mismatch ends the test at
        // that row, so later rows go unchecked until it is resolved.
        ASSERT_EQ(info.has_value(), c.hex != nullptr) << c.text;
        if (!info) continue;
        EXPECT_EQ(info->hexString, c.hex) << c.text;
        // The record keeps the text as typed, including its case, but without the surrounding
        // spaces.
        EXPECT_EQ(info->originalText, c.originalText != nullptr ? c.originalText : c.text) << c.text;
    }
}

TEST(DetectColor, RecordCarriesTheColourTexts) {
    const auto info = ColorManager::detectColor("rgb(255, 0, 0)");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->rgbString, "255, 0, 0");
    EXPECT_EQ(info->hslString, "0°, 100%, 50%");
}

TEST(DetectColor, ParsersKeepTheirAlpha) {
    // The alpha reaches the colour; the record keeps none of it.
    EXPECT_EQ(ColorManager::parseRGBColor("rgb(255,0,0,0.5)")->hexString, "FF0000");
    // An empty alpha after the comma makes the whole text unreadable; it is not taken as opaque.
    EXPECT_FALSE(ColorManager::parseRGBColor("rgb(255,0,0,)"));
    // Each parser accepts only its own notation. The order in which detectColor tries them
    // therefore decides texts that fit two of them, such as "add".
    EXPECT_FALSE(ColorManager::parseHexColor("red"));
    EXPECT_FALSE(ColorManager::parseNamedColor("fff"));
    EXPECT_FALSE(ColorManager::parseHSLColor("rgb(1, 2, 3)"));
}

TEST(DetectColor, ConvertedCssTextsReadBack) {
    for (const char* hex : {"FF0000", "336699", "0A141E", "FEDCBA", "808080"}) {
        const RGBAColor color = *RGBAColor::fromHex(hex);
        // These formats carry each channel as a whole byte, so the hex must come back exactly.
        for (ColorFormat format : {ColorFormat::cssRgb, ColorFormat::cssRgba, ColorFormat::hexWithHash}) {
            const auto info = ColorManager::detectColor(ColorManager::convertColor(color, format));
            ASSERT_TRUE(info) << hex << " " << rawValue(format);
            EXPECT_EQ(info->hexString, hex);
        }
        // HSL texts are rounded to whole degrees and percents: one step per channel at most.
        const auto info = ColorManager::detectColor(ColorManager::convertColor(color, ColorFormat::cssHsl));
        ASSERT_TRUE(info) << hex;
        const RGBAColor back = *RGBAColor::fromHex(info->hexString);
        // Channels run from 0 to 1, so this allows a difference of three byte values, about 0.012.
        EXPECT_NEAR(back.red, color.red, 3.0 / 255) << hex;
        EXPECT_NEAR(back.green, color.green, 3.0 / 255) << hex;
        EXPECT_NEAR(back.blue, color.blue, 3.0 / 255) << hex;
    }
}

TEST(ConvertColor, EveryFormat) {
    const RGBAColor color{1, 0, 0, 1};
    // Pure red separates formats that look alike: its HSL lightness is 50%, but its HSB brightness
    // is 100%. The decimals matter too, as most alphas have two and the uikit text has one.
    const std::pair<ColorFormat, const char*> table[] = {
        {ColorFormat::hex, "FF0000"},
        {ColorFormat::hexWithHash, "#FF0000"},
        {ColorFormat::rgb, "255, 0, 0"},
        {ColorFormat::rgba, "255, 0, 0, 1.00"},
        {ColorFormat::hsl, "0°, 100%, 50%"},
        {ColorFormat::hsla, "0°, 100%, 50%, 1.00"},
        {ColorFormat::hsb, "0°, 100%, 100%"},
        {ColorFormat::hsba, "0°, 100%, 100%, 1.00"},
        {ColorFormat::cssRgb, "rgb(255, 0, 0)"},
        {ColorFormat::cssRgba, "rgba(255, 0, 0, 1.00)"},
        {ColorFormat::cssHsl, "hsl(0, 100%, 50%)"},
        {ColorFormat::cssHsla, "hsla(0, 100%, 50%, 1.00)"},
        {ColorFormat::swift, "Color(.sRGB, red: 1.000, green: 0.000, blue: 0.000)"},
        {ColorFormat::uikit, "UIColor(red: 1.000, green: 0.000, blue: 0.000, alpha: 1.0)"},
    };
    // A format added to allColorFormats without a row here fails at this point, so no format goes
    // untested.
    ASSERT_EQ(std::size(table), allColorFormats.size());
    for (const auto& [format, text] : table) EXPECT_EQ(ColorManager::convertColor(color, format), text);
}

TEST(ColorFormatRawValues, ExactMatchOnly) {
    EXPECT_EQ(rawValue(ColorFormat::hexWithHash), "HEX with #");
    EXPECT_EQ(rawValue(ColorFormat::swift), "Swift Color");
    // Each raw value must lead back to its own format, so two formats cannot share one.
    for (ColorFormat format : allColorFormats) EXPECT_EQ(fromRawValue<ColorFormat>(rawValue(format)), format);
    // Case and trailing spaces count: the raw values are matched as they stand, without trimming.
    EXPECT_FALSE(fromRawValue<ColorFormat>("hex"));
    EXPECT_FALSE(fromRawValue<ColorFormat>("HEX with # "));
}

TEST(FolderColors, RawValuesAndJson) {
    for (FolderColor color : allFolderColors) {
        EXPECT_EQ(readFolderColor(toJson(color), "color"), color);
        EXPECT_EQ(toJson(color).get<std::string>(), rawValue(color));
    }
    EXPECT_EQ(rawValue(FolderColor::gray), "gray");
    // Colour detection accepts "grey" as a name, but a folder colour is read only by its exact raw
    // value, "gray".
    EXPECT_THROW(readFolderColor(Json("grey"), "color"), DecodingError);
    EXPECT_THROW(readFolderColor(Json("Red"), "color"), DecodingError);
    EXPECT_THROW(readFolderColor(Json(3), "color"), DecodingError);
}

TEST(ColorInfoRecord, EqualityFollowsHexOnly) {
    const auto a = ColorManager::detectColor("#FF0000");
    const auto b = ColorManager::detectColor("#ff0000");
    ASSERT_TRUE(a && b);
    // Each detection makes a record with its own id, so equality cannot be used to tell whether
    // two records are the same one.
    EXPECT_NE(a->id, b->id);
    EXPECT_EQ(*a, *b);
    // Equal records must have equal hashes, or unordered containers would hold the same colour
    // twice. A field added to the hash but not to the comparison would break this.
    EXPECT_EQ(std::hash<ColorInfo>{}(*a), std::hash<ColorInfo>{}(*b));
    EXPECT_NE(*a, *ColorManager::detectColor("#00ff00"));
}

TEST(ColorInfoRecord, JsonFormInFieldOrder) {
    // Green at 0.5 gives 127.5, which rounds to 128, or 80 in hex. Blue is the largest channel, so
    // the hue is 60 * (4 - 0.5) = 210 degrees.
    ColorInfo info = ColorInfo::from(RGBAColor{0, 0.5, 1, 1}, "a/b", Date(12.5));
    // A fixed id makes the whole JSON text predictable.
    info.id = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    const std::string text = FoundationJSONWriter().write(info.toJson());
    // Compares the exact text, so the order of the fields matters, as does the slash in "a/b"
    // being written with a backslash before it.
    EXPECT_EQ(text,
              "{\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\",\"hexString\":\"0080FF\",\"rgbString\":\"0, 128, 255\","
              "\"hslString\":\"210°, 100%, 50%\",\"originalText\":\"a\\/b\",\"createdAt\":12.5}");
    const ColorInfo back = ColorInfo::fromJson(info.toJson());
    // The fields are compared one by one because == looks at the hex alone and would miss a lost
    // id, text or date.
    EXPECT_EQ(back.id, info.id);
    EXPECT_EQ(back.hexString, info.hexString);
    EXPECT_EQ(back.rgbString, info.rgbString);
    EXPECT_EQ(back.hslString, info.hslString);
    EXPECT_EQ(back.originalText, info.originalText);
    EXPECT_EQ(back.createdAt, info.createdAt);
}

TEST(ColorInfoRecord, ReadingFailsAsAWhole) {
    const Json valid = ColorInfo::from(RGBAColor::redColor(), "red", Date(1)).toJson();
    for (const char* key : {"id", "hexString", "rgbString", "hslString", "originalText", "createdAt"}) {
        // Starts from a fresh copy each time, so exactly one key is at fault and the failure can
        // be traced to it.
        Json missing = valid;
        missing.erase(key);
        EXPECT_THROW(ColorInfo::fromJson(missing), DecodingError) << key;
        Json wrongType = valid;
        // An array is the wrong kind for all six fields, the text ones and the number alike.
        wrongType[key] = Json::array();
        EXPECT_THROW(ColorInfo::fromJson(wrongType), DecodingError) << key;
    }
    Json badId = valid;
    // A string, so the kind is right, but it does not parse as a UUID. That must fail as well and
    // not yield a new or empty id.
    badId["id"] = "not-a-uuid";
    EXPECT_THROW(ColorInfo::fromJson(badId), DecodingError);
}

} // namespace
} // namespace velmora
