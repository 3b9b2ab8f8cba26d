/*
 * Lays out the Emergency Kit as drawing operators and wraps them in a one-page PDF written by
 * hand. pdfData checks the keys, then works down the page, appending operators to a list of lines
 * while y falls, because PDF coordinates grow upwards. The helpers measure and wrap text, escape
 * strings and draw boxes. drawSetupCodeBlock adds the QR code and returns a link annotation, and
 * assemblePDF turns the joined lines and that annotation into numbered objects with a byte-offset
 * table. Later operators paint over earlier ones, so backgrounds have to be appended before the
 * text on them.
 */
#include "app/account/EmergencyKitRenderer.hpp"

#include "app/account/RecoveryKitQRCode.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"
#include "core/account/keys/EmergencyKitWording.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

namespace velmora {

namespace {

// Advance widths of the Helvetica characters 32 (space) to 126 (tilde), in thousandths of an em.
constexpr std::array<int, 95> helveticaWidths{
    278,  278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, // space to /
    556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, // 0 to ?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, // @ to O
    667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556, // P to _
    333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556, // ` to o
    556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,      // p to ~
};

// The characters outside Latin-1 that WinAnsiEncoding shows, with their bytes.
const std::map<std::string, std::uint8_t, std::less<>>& cp1252Map() {
    // These bytes lie between 128 and 159, a range that pdfStringLiteral refuses for plain code
    // points, so a character is shown from there only if it is listed here. The transparent
    // comparator lets find take a string_view without building a string.
    static const std::map<std::string, std::uint8_t, std::less<>> map{
        {"\u2014", 151}, {"\u2013", 150}, {"\u2019", 146}, {"\u2018", 145},
        {"\u201C", 147}, {"\u201D", 148}, {"\u2022", 149}, {"\u2026", 133},
    };
    return map;
}

// std::to_chars ignores the locale, so the decimal separator is a point, as PDF syntax requires. A
// value too long for the buffer is written as 0.
std::string fixed(double value, int precision) {
    std::array<char, 64> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, precision);
    if (error != std::errc()) return "0";
    return std::string(buffer.data(), end);
}

// One character may hold several code points, and all of them must be white space. An empty view
// does not count as white space.
bool isWhiteSpaceCharacter(std::string_view character) {
    std::size_t offset = 0;
    while (offset < character.size()) {
        if (!Text::isWhiteSpaceProperty(Text::nextCodePoint(character, offset))) return false;
    }
    return !character.empty();
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

// One labelled box on the details card. An empty value leaves the box blank for handwriting;
// isPasswordBlank only selects the outline colour.
struct FieldRow {
    std::string label;
    std::string value;
    EmergencyKitRenderer::FontRef font;
    bool isPasswordBlank;
};

std::string outlinedBox(EmergencyKitRenderer::Colour fillColour, EmergencyKitRenderer::Colour strokeColour,
                        const std::string& path) {
    // The path must come without a painting operator, because the closing B both fills and strokes
    // it with the colours set just before.
    return EmergencyKitRenderer::fill(fillColour) + " " + EmergencyKitRenderer::stroke(strokeColour) + " 1 w " + path +
           " B";
}

bool isBlank(std::string_view text) { return Text::trimmingSpacesAndNewlines(text).empty(); }

} // namespace

// These names must match the /Font resources in assemblePDF, or the text would refer to a font the
// page does not have. fontRef is the inverse mapping and must change with it.
std::string_view EmergencyKitRenderer::rawValue(FontRef font) {
    switch (font) {
    case FontRef::regular:
        return "F1";
    case FontRef::bold:
        return "F2";
    case FontRef::mono:
        return "F3";
    }
    return "F1";
}

std::optional<EmergencyKitRenderer::FontRef> EmergencyKitRenderer::fontRef(std::string_view raw) {
    if (raw == "F1") return FontRef::regular;
    if (raw == "F2") return FontRef::bold;
    if (raw == "F3") return FontRef::mono;
    return std::nullopt;
}

std::string EmergencyKitRenderer::twoDecimals(double value) { return fixed(value, 2); }
std::string EmergencyKitRenderer::threeDecimals(double value) { return fixed(value, 3); }

std::string EmergencyKitRenderer::fill(Colour c) {
    return threeDecimals(c.r) + " " + threeDecimals(c.g) + " " + threeDecimals(c.b) + " rg";
}

std::string EmergencyKitRenderer::stroke(Colour c) {
    return threeDecimals(c.r) + " " + threeDecimals(c.g) + " " + threeDecimals(c.b) + " RG";
}

// Traces the outline counterclockwise from the bottom edge and closes it without painting, so the
// caller appends f or B. The radius should not exceed half the width or height, or the corners
// would overlap.
std::string EmergencyKitRenderer::roundedRect(double x, double y, double w, double h, double r) {
    // Distance from a corner's tangent points to its Bezier control points that makes the curve
    // nearly a quarter circle. For the banner (54, 678, 504, 60, 8) k is 4.418, so the first
    // corner runs from (550, 678) to (558, 686) with control points (554.418, 678) and (558,
    // 681.582).
    const double k = 0.5523 * r;
    const double xr = x + w;
    const double yt = y + h;
    const auto point = [](double px, double py) { return threeDecimals(px) + " " + threeDecimals(py); };
    std::string path;
    path += point(x + r, y) + " m ";
    path += point(xr - r, y) + " l ";
    path += point(xr - r + k, y) + " " + point(xr, y + r - k) + " " + point(xr, y + r) + " c ";
    path += point(xr, yt - r) + " l ";
    path += point(xr, yt - r + k) + " " + point(xr - r + k, yt) + " " + point(xr - r, yt) + " c ";
    path += point(x + r, yt) + " l ";
    path += point(x + r - k, yt) + " " + point(x, yt - r + k) + " " + point(x, yt - r) + " c ";
    path += point(x, y + r) + " l ";
    path += point(x, y + r - k) + " " + point(x + r - k, y) + " " + point(x + r, y) + " c h";
    return path;
}

// Measures with the regular Helvetica widths whatever font is drawn, so callers using bold or
// Courier must correct for it. "Hi" is 722 + 222 = 944 thousandths, or 9.44 points at size 10.
// Characters outside the table count as 556.
double EmergencyKitRenderer::textWidth(std::string_view text, double size) {
    long long sum = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const char32_t c = Text::nextCodePoint(text, offset);
        sum += (c >= 32 && c <= 126) ? helveticaWidths[c - 32] : 556;
    }
    return size * static_cast<double>(sum) / 1000.0;
}

// Fills lines greedily, and runs of white space, line breaks included, collapse to one space. A
// single word wider than maxWidth is not split and gets a line to itself, so the result can still
// exceed the limit. Blank text gives no lines.
std::vector<std::string> EmergencyKitRenderer::wrap(std::string_view text, double size, double maxWidth) {
    std::vector<std::string> words;
    std::string word;
    for (const std::string_view character : Text::characters(text)) {
        if (isWhiteSpaceCharacter(character)) {
            if (!word.empty()) words.push_back(std::move(word));
            // The string was just moved from, so its contents are unspecified until cleared.
            word.clear();
        } else {
            word += character;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));

    std::vector<std::string> lines;
    std::string current;
    for (const std::string& w : words) {
        if (current.empty()) {
            current = w;
            continue;
        }
        std::string candidate = current + " " + w;
        if (textWidth(candidate, size) > maxWidth) {
            lines.push_back(std::move(current));
            current = w;
        } else {
            current = std::move(candidate);
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

// Writes one byte per visible character, and '?' for what the font encoding cannot show here. The
// table is consulted first because its characters lie above 255 and would otherwise fail the range
// check.
std::string EmergencyKitRenderer::pdfStringLiteral(std::string_view text) {
    std::string literal = "(";
    for (const std::string_view character : Text::characters(text)) {
        std::uint8_t byte = 0;
        const auto& map = cp1252Map();
        if (const auto mapped = map.find(character); mapped != map.end()) {
            byte = mapped->second;
        } else {
            const std::vector<char32_t> scalars = Text::codePoints(character);
            const char32_t v = scalars.empty() ? 0 : scalars.front();
            // A character made of several code points, such as a letter with a separate combining
            // accent, becomes one '?'. Codes 127 to 159 are controls in Latin-1 but mostly
            // printable in WinAnsi, so passing them through would show unrelated characters.
            if (scalars.size() != 1 || v < 32 || v > 255 || (v >= 127 && v <= 159)) {
                literal += '?';
                continue;
            }
            byte = static_cast<std::uint8_t>(v);
        }
        // Unescaped parentheses or backslashes could end the literal early or change what follows
        // it.
        if (byte == '(' || byte == ')' || byte == '\\') {
            literal += '\\';
            literal += static_cast<char>(byte);
        } else if (byte >= 128) {
            // Octal keeps the content stream ASCII: an e with an acute accent, byte 233, is
            // written as \351. Three digits are always used, so a digit that follows in the text
            // is not read as part of the escape.
            std::array<char, 8> octal{};
            std::snprintf(octal.data(), octal.size(), "\\%03o", static_cast<unsigned>(byte));
            literal += octal.data();
        } else {
            literal += static_cast<char>(byte);
        }
    }
    literal += ')';
    return literal;
}

std::string EmergencyKitRenderer::formattedDate(Date date) {
    // A fixed locale and time zone make the same instant print the same date on every computer.
    static const DateFormatter formatter("MMMM d, yyyy", "en_US_POSIX", "UTC");
    return formatter.format(date);
}

std::string EmergencyKitRenderer::textLine(std::string_view text, Colour colour, FontRef font, double size, double x,
                                           double y) {
    // Each line sets its own colour and font, so it does not depend on what was drawn before it.
    // BT resets the text position, which makes x and y the absolute position of the baseline's
    // start.
    return "BT " + fill(colour) + " /" + std::string(rawValue(font)) + " " + twoDecimals(size) + " Tf " +
           twoDecimals(x) + " " + twoDecimals(y) + " Td " + pdfStringLiteral(text) + " Tj ET";
}

double EmergencyKitRenderer::fittedSize(std::string_view text, double size, double maxWidth) {
    // Width grows in proportion to size, so one division finds the fit: text 550 wide at 10.5 with
    // a limit of 504 gives 9.6218, returned as 9.62. Text that already fits keeps its size.
    const double width = textWidth(text, size);
    if (width <= maxWidth || width <= 0) return size;
    // Rounded down to the two decimals written, so the drawn text is no wider than measured.
    return std::floor(size * maxWidth / width * 100) / 100;
}

// Draws the code and its instructions into lines and returns the annotation that makes the area
// clickable. When no code can be made it returns before touching lines, so the page holds no
// half-drawn block.
std::optional<std::string> EmergencyKitRenderer::drawSetupCodeBlock(std::vector<std::string>& lines,
                                                                    std::string_view setupLink, double y,
                                                                    double pageWidth, double contentWidth) {
    const std::optional<std::vector<std::vector<bool>>> modules = RecoveryKitQRCode::makeModules(setupLink, "M");
    if (!modules || modules->empty()) return std::nullopt;

    constexpr double side = 112;
    // Centres the 112-point square on the text column, whose left margin is 54. A contentWidth of
    // 504 gives 250, and so a centre at 306.
    const double qrX = contentWidth * 0.5 + 54 - 56;
    const double qrY = y - side + 12;
    // The white ground reaches 4 points past the code on each side, hence 120 for a side of 112.
    // It must come before the modules, which are painted on top of it.
    lines.push_back(fill(white) + " " + threeDecimals(qrX - 4) + " " + threeDecimals(qrY - 4) + " " +
                    threeDecimals(120) + " " + threeDecimals(120) + " re f");
    lines.push_back(fill(black));
    // The module size follows from the code's size, so any version fills the same square: 29
    // modules are 3.862 points each.
    const double m = side / static_cast<double>(modules->size());
    for (std::size_t r = 0; r < modules->size(); ++r) {
        const std::vector<bool>& row = (*modules)[r];
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (!row[c]) continue;
            // Row 0 is the top row while PDF y grows upwards, so the vertical position is counted
            // down from the top edge. Using r + 1 gives the lower edge of the square, which re
            // expects.
            lines.push_back(threeDecimals(qrX + static_cast<double>(c) * m) + " " +
                            threeDecimals(qrY + side - static_cast<double>(r + 1) * m) + " " + threeDecimals(m) + " " +
                            threeDecimals(m) + " re f");
        }
    }

    const double textX = qrX + side + 20;
    lines.push_back(textLine("Setup Code", ink, FontRef::bold, 11.5, textX, y));
    const std::vector<std::string> instructions =
        wrap(EmergencyKitWording::setupCodeInstruction(), 9.8, (pageWidth - 54) - textX);
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        lines.push_back(
            textLine(instructions[i], muted, FontRef::regular, 9.8, textX, y - 16 - 13 * static_cast<double>(i)));
    }
    // The rectangle runs from the code's lower left corner to the right margin, so the text beside
    // the code can be clicked too. The zero border keeps viewers from drawing a frame around it.
    return "<< /Type /Annot /Subtype /Link /Rect [" + threeDecimals(qrX) + " " + threeDecimals(qrY) + " " +
           threeDecimals(pageWidth - 54) + " " + threeDecimals(y + 12) +
           "] /Border [0 0 0] /A << /Type /Action /S /URI /URI " + pdfStringLiteral(setupLink) + " >> >>";
}

Bytes EmergencyKitRenderer::assemblePDF(std::string_view contentStream,
                                        const std::optional<std::string>& linkAnnotation) {
    // An object's number is its position here plus one, and the references inside the bodies are
    // written out as fixed numbers. Reordering or inserting a body therefore means renumbering
    // them. The annotation must stay last, as object 8, and the page names it only when it exists.
    std::vector<std::string> bodies{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R "
        ">> >> /Contents 4 0 R" +
            std::string(linkAnnotation ? " /Annots [8 0 R]" : "") + " >>",
        "<< /Length " + std::to_string(contentStream.size()) + " >>\nstream\n" + std::string(contentStream) +
            "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
    };
    if (linkAnnotation) bodies.push_back(*linkAnnotation);

    // The second line is a comment of bytes above 127, which tells tools that transfer files to
    // treat this one as binary.
    std::string file = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the first digit of
        // its object number, where the cross-reference table must lead.
        offsets.push_back(file.size());
        file += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const std::size_t xref = file.size();
    // The size is one more than the number of bodies because entry 0, the head of the free list,
    // is counted too: seven bodies give 8.
    file += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        std::array<char, 32> entry{};
        // Each entry has to be exactly 20 bytes, since readers find entries by multiplying. The
        // space before the line break is part of that length.
        std::snprintf(entry.data(), entry.size(), "%010zu 00000 n \n", offset);
        file += entry.data();
    }
    file += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return Bytes(file.begin(), file.end());
}

// Absent when the Recovery Key is blank, or when a secret key does not parse for the given
// address. A missing setup code does not fail the kit, which is then made without that block.
std::optional<Bytes> EmergencyKitRenderer::pdfData(const EmergencyKitSpec& spec, const SetupLinkMaker& setupLink,
                                                   std::string_view supportEmail) {
    if (isBlank(spec.recoveryKeyHex)) return std::nullopt;
    const std::string email = Text::trimmingSpacesAndNewlines(spec.email);
    const bool hasSecretKeyRow = spec.secretKey && !isBlank(*spec.secretKey);
    const std::string secretKey = hasSecretKeyRow ? Text::trimmingSpacesAndNewlines(*spec.secretKey) : std::string();
    if (hasSecretKeyRow && !email.empty()) {
        // A key printed on this account's kit must be this account's key. Without an address there
        // is nothing to check it against, and the kit is still owed for its Recovery Key.
        try {
            (void)AccountSecretKey::parse(secretKey, email);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    std::vector<std::string> lines;
    lines.push_back(fill(brandGreen) + " " + roundedRect(54, 678, 504, 60, 8) + " f");
    lines.push_back(textLine("Velmora Emergency Kit", white, FontRef::bold, 25, 78, 699));

    const std::string subtitle = "Created for " + (email.empty() ? std::string("your Velmora account") : email) +
                                 " on " + formattedDate(spec.generatedAt) + ".";
    // A long address makes the line smaller rather than run off the page.
    const double subtitleSize = fittedSize(subtitle, 10.5, contentWidth);
    // Centres the line in the 504-point column; the zero floor keeps it from starting left of the
    // margin.
    lines.push_back(textLine(subtitle, brandGreen, FontRef::regular, subtitleSize,
                             54 + std::max(0.0, (504 - textWidth(subtitle, subtitleSize)) / 2), 656));

    std::string introduction;
    if (!spec.hasMasterPassword) {
        introduction = EmergencyKitWording::noMasterPasswordIntroduction();
    } else if (spec.secretKey) {
        introduction = EmergencyKitWording::newComputerIntroduction();
    } else {
        introduction = "If you forget your master password, you\u2019ll need this Recovery Key to open your encrypted "
                       "vault \u2014 Velmora never holds it and cannot recover your data for you.";
    }
    const std::vector<std::string> introLines = wrap(introduction, 11, 504);
    for (std::size_t i = 0; i < introLines.size(); ++i) {
        lines.push_back(textLine(introLines[i], ink, FontRef::regular, 11, 54, 632 - 14.5 * static_cast<double>(i)));
    }
    // From here y is the baseline of the next item, and each block lowers it by what it used.
    // Three introduction lines leave it at 632 - 43.5 - 4 = 584.5, so longer wording pushes
    // everything below it down.
    double y = 632 - 14.5 * static_cast<double>(introLines.size()) - 4;
    if (spec.replacesEarlierKit) {
        // In the bold face, which runs about 5% wider than the regular metrics measure.
        const std::vector<std::string> replacedLines =
            wrap(std::string(EmergencyKitWording::replacesEarlierKit), 11, 504 / 1.05);
        y -= 6;
        for (std::size_t i = 0; i < replacedLines.size(); ++i) {
            lines.push_back(
                textLine(replacedLines[i], ink, FontRef::bold, 11, 54, y - 14.5 * static_cast<double>(i)));
        }
        y = y - 14.5 * static_cast<double>(replacedLines.size()) - 6;
    }

    // Without a master password there is no step about writing one down, and the numbering below
    // follows the length of the list.
    const std::vector<std::string> steps =
        spec.hasMasterPassword
            ? std::vector<std::string>{"Print a copy of this kit, or save the PDF in a password manager.",
                                       "Write your master password on a printed copy only, never in a cloud file.",
                                       "Store your printed copy somewhere safe (such as in a safe, a locked drawer, or "
                                       "with your will or birth certificate)."}
            : std::vector<std::string>{"Print a copy of this kit, or save the PDF in a password manager.",
                                       "Store your copy somewhere safe and private \u2014 anyone with both this "
                                       "Recovery Key and access to your sign-in provider can open your vault."};
    for (std::size_t n = 0; n < steps.size(); ++n) {
        lines.push_back(textLine(std::to_string(n + 1) + ".", ink, FontRef::regular, 11, 54, y));
        // Step text starts at 72, 18 points right of its number, so it wraps at 504 - 18 = 486 to
        // end at the same right margin.
        const std::vector<std::string> stepLines = wrap(steps[n], 11, 486);
        for (std::size_t i = 0; i < stepLines.size(); ++i) {
            lines.push_back(textLine(stepLines[i], ink, FontRef::regular, 11, 72, y - 14.5 * static_cast<double>(i)));
        }
        y = y - 14.5 * static_cast<double>(stepLines.size()) - 2;
    }

    std::vector<FieldRow> rows;
    rows.push_back({"WHERE TO SIGN IN",
                    std::string(EmergencyKitWording::appOnYourComputer) + " (" + std::string(downloadAddress) + ")",
                    FontRef::regular, false});
    rows.push_back({"EMAIL ADDRESS", email.empty() ? std::string("(unavailable)") : email, FontRef::regular, false});
    if (hasSecretKeyRow) rows.push_back({"SECRET KEY", secretKey, FontRef::mono, false});
    // The empty value makes the drawing loop below stop after the box, which leaves room to write.
    if (spec.hasMasterPassword) rows.push_back({"PASSWORD (write on a printed copy only)", "", FontRef::regular, true});
    rows.push_back({spec.hasMasterPassword ? "RECOVERY KEY (opens your vault if you forget your password)"
                                           : "RECOVERY KEY (opens your encrypted vault)",
                    EmergencyKitDocument::grouped(spec.recoveryKeyHex), FontRef::mono, false});

    const double top = y - 10;
    // Each row takes 46 points and the other 40 cover the title and the bottom padding. Five rows
    // give 270: the last label is at top - 230 and its box ends at top - 260, 10 points above the
    // card's edge. A change to the row height must be made in rowY as well.
    const double height = 46 * static_cast<double>(rows.size()) + 40;
    lines.push_back(outlinedBox(cardFill, brandGreen, roundedRect(54, top - height, 504, height, 10)));
    const std::string cardTitle = "Velmora Account Details";
    // The title is drawn in bold but measured with regular widths, so 1.05 allows for the
    // difference when centring.
    lines.push_back(textLine(cardTitle, brandGreen, FontRef::bold, 13.5,
                             54 + std::max(0.0, (504 - 1.05 * textWidth(cardTitle, 13.5)) / 2), top - 24));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FieldRow& row = rows[i];
        const double rowY = top - 46 * static_cast<double>(i + 1);
        lines.push_back(textLine(row.label, muted, FontRef::regular, 8, 72, rowY));
        lines.push_back(
            outlinedBox(white, row.isPasswordBlank ? brandGreen : boxOutline, roundedRect(70, rowY - 30, 472, 24, 4)));
        if (row.value.empty()) continue;
        // Courier characters are all 0.6 em wide, so the character count alone gives the width. Up
        // to 71 characters keep 10.5, and 72 would need 453.6 points, so they are drawn at about
        // 10.46. The 452 is the 472-point box less 10 points on either side. Empty values were
        // skipped above, so the divisor is not zero.
        const double size = row.font == FontRef::mono
                                ? std::min(10.5, 452 / (0.6 * static_cast<double>(Text::characterCount(row.value))))
                                // A value wider than its box is drawn smaller rather than run past it.
                                : fittedSize(row.value, 10.5, 452);
        lines.push_back(textLine(row.value, ink, row.font, size, 80, rowY - 21.5));
    }

    // The help text and the setup code block both start from this y, which places them side by
    // side below the card.
    y = top - height - 28;
    lines.push_back(textLine("Need help?", ink, FontRef::bold, 11.5, 54, y));
    lines.push_back(textLine("Contact Velmora at:", ink, FontRef::regular, 10, 54, y - 16));
    lines.push_back(textLine(supportEmail, brandGreen, FontRef::regular, 10, 54, y - 30));

    std::optional<std::string> annotation;
    // With no secret key, no link maker or no link returned, annotation stays empty and
    // assemblePDF leaves out the eighth object.
    if (spec.secretKey && setupLink) {
        const std::optional<std::string> link = setupLink(email, *spec.secretKey);
        if (link) annotation = drawSetupCodeBlock(lines, *link, y, pageWidth, contentWidth);
    }

    Bytes file = assemblePDF(joined(lines), annotation);
    if (file.empty()) return std::nullopt;
    return file;
}

} // namespace velmora
