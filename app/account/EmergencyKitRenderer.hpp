#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What the Emergency Kit page shows.
struct EmergencyKitSpec {
    std::string recoveryKeyHex{};
    std::string email{}; // trimmed of white space and new lines before use
    Date generatedAt{};
    bool hasMasterPassword = false;
    std::optional<std::string> secretKey{};
    // The kit follows a password reset, which made the earlier kit's Secret Key stop working: the
    // page says that this kit replaces the earlier one.
    bool replacesEarlierKit = false;

    friend bool operator==(const EmergencyKitSpec&, const EmergencyKitSpec&) = default;
};

// The one-page Emergency Kit, written as a PDF of our own making: a content stream composed as
// text, wrapped in seven objects (eight with the setup link's annotation), then the
// cross-reference table and the trailer. The fonts are the standard, unembedded Helvetica,
// Helvetica-Bold and Courier with WinAnsiEncoding, so every line stays extractable: the kit import
// (EmergencyKitDocument) reads the labels, the grouped Recovery Key and the link back.
// The Setup Code sheet is built from the same pieces. Everything here is pure and thread-safe.
struct EmergencyKitRenderer {
    enum class FontRef { regular, bold, mono };
    static std::string_view rawValue(FontRef font); // "F1", "F2", "F3"
    static std::optional<FontRef> fontRef(std::string_view rawValue);

    struct Colour {
        double r = 0;
        double g = 0;
        double b = 0;
    };
    static constexpr Colour brandGreen{0.055, 0.624, 0.431};
    static constexpr Colour ink{0.055, 0.086, 0.075};
    static constexpr Colour muted{0.255, 0.314, 0.290};
    static constexpr Colour cardFill{0.925, 0.965, 0.949};
    static constexpr Colour boxOutline{0.850, 0.880, 0.870};
    static constexpr Colour white{1.0, 1.0, 1.0};
    static constexpr Colour black{0.0, 0.0, 0.0};

    static constexpr double pageWidth = 612;
    static constexpr double pageHeight = 792;
    static constexpr double margin = 54;
    static constexpr double contentWidth = 504;

    // Where the app is downloaded (host and path, no scheme), shown in the WHERE TO SIGN IN row.
    static constexpr std::string_view downloadAddress = "velmora.app/download";

    // The add-account link of an e-mail and a Secret Key, or nothing (SetupCodeLink::make).
    using SetupLinkMaker =
        std::function<std::optional<std::string>(std::string_view email, std::string_view secretKey)>;

    // The whole file. Nothing when the trimmed Recovery Key is empty, or when a Secret Key is given
    // (not blank) that is no Secret Key of the trimmed, non-empty e-mail: a kit never carries
    // another account's key. `setupLink` may be empty: the page then has no setup code.
    static std::optional<Bytes> pdfData(const EmergencyKitSpec& spec, const SetupLinkMaker& setupLink,
                                        std::string_view supportEmail);

    // The file around a content stream: catalog, pages, page, content stream, the three fonts and,
    // when there is one, the link annotation as object 8.
    static Bytes assemblePDF(std::string_view contentStream, const std::optional<std::string>& linkAnnotation);

    // Adds the QR code of `setupLink` (top edge y + 12, centred), its caption and instructions to
    // `lines`, and returns the link annotation over it; nothing (and no line added) without a QR code.
    static std::optional<std::string> drawSetupCodeBlock(std::vector<std::string>& lines, std::string_view setupLink,
                                                         double y, double pageWidth, double contentWidth);

    static std::string fill(Colour colour);   // "r g b rg"
    static std::string stroke(Colour colour); // "r g b RG"
    // A closed path of four lines and four curves.
    static std::string roundedRect(double x, double y, double w, double h, double r);
    // The width in points at `size` by the Helvetica metrics; any scalar outside 32 to 126 counts 556.
    static double textWidth(std::string_view text, double size);
    // Words (split at white space) filled into lines no wider than maxWidth; a longer word stands alone.
    static std::vector<std::string> wrap(std::string_view text, double size, double maxWidth);
    // A PDF string literal in WinAnsiEncoding, pure ASCII; what the fonts cannot show becomes "?".
    static std::string pdfStringLiteral(std::string_view text);
    // "March 5, 2026", in UTC.
    static std::string formattedDate(Date date);

    // Numbers as written into the page: "%.2f" and "%.3f", always with a decimal point.
    static std::string twoDecimals(double value);
    static std::string threeDecimals(double value);
    // One text object: BT, colour, font, position, the string, ET.
    static std::string textLine(std::string_view text, Colour colour, FontRef font, double size, double x, double y);
    // `size`, or less so that the text is no wider than maxWidth.
    static double fittedSize(std::string_view text, double size, double maxWidth);
};

} // namespace velmora
