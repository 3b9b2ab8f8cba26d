/*
 * Lays out the Setup Code sheet as PDF drawing operators and writes finished PDF bytes to disk.
 * pdfData first settles the address, the key and the link, and draws only when it has all three.
 * Each drawing step appends to one list of lines, working down the page from the y the previous
 * step left. The list is then joined into the page content and assembled. writeProtectedPDF is
 * separate and takes any bytes, which is how RecoveryKitScreen uses it as well.
 */
#include "app/account/SetupCodeSheetRenderer.hpp"

#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/EmergencyKitWording.hpp"
#include "platform/foundation/FileError.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace velmora {

namespace {

using R = EmergencyKitRenderer;

// The three rows of the account card; returns the y below the card for what follows.
double drawAccountDetailsCard(std::vector<std::string>& lines, const std::string& email,
                              const std::string& normalizedKey, double m, double w, double top) {
    // In PDF coordinates y grows upwards, so the card's lower edge is at top - 178. The closing B
    // both fills and outlines the shape.
    lines.push_back(R::fill(R::cardFill) + " " + R::stroke(R::brandGreen) + " 1 w " +
                    R::roundedRect(m, top - 178, w, 178, 10) + " B");
    const std::string title = "Velmora Account Details";
    // The max keeps a title wider than the card starting at its left edge instead of left of it.
    lines.push_back(R::textLine(title, R::brandGreen, R::FontRef::bold, 13.5,
                                m + std::max(0.0, (w - 1.05 * R::textWidth(title, 13.5)) / 2), top - 24));
    struct Row {
        std::string label;
        std::string value;
        R::FontRef font;
    };
    const std::vector<Row> rows{
        {"WHERE TO SIGN IN",
         std::string(EmergencyKitWording::appOnYourComputer) + " \u2014 Settings, then Account & Sync (" +
             std::string(R::downloadAddress) + ")",
         R::FontRef::regular},
        {"EMAIL ADDRESS", email, R::FontRef::regular},
        {"SECRET KEY", normalizedKey, R::FontRef::mono},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        // The labels sit at top - 46, top - 92 and top - 138, each with its box from 30 to 6 below
        // it. The last box ends at top - 168, just inside the card's 178, so a fourth row needs a
        // taller card and a larger offset in the return value.
        const double rowY = top - 46 * static_cast<double>(i + 1);
        lines.push_back(R::textLine(row.label, R::muted, R::FontRef::regular, 8, m + 18, rowY));
        lines.push_back(R::fill(R::white) + " " + R::stroke(R::boxOutline) + " 1 w " +
                        R::roundedRect(m + 16, rowY - 30, w - 32, 24, 4) + " B");
        // In the fixed-width font each character is 0.6 of the size wide, so the count gives the
        // width directly. With w = 504 the room is 452: up to 71 characters keep size 10.5, and
        // 100 shrink to about 7.5. The test for zero avoids a division by zero.
        const std::size_t characters = Text::characterCount(row.value);
        const double size = row.font == R::FontRef::mono && characters > 0
                                ? std::min(10.5, (w - 52) / (0.6 * static_cast<double>(characters)))
                                // A value wider than its box is drawn smaller rather than run past it.
                                : R::fittedSize(row.value, 10.5, w - 52);
        lines.push_back(R::textLine(row.value, R::ink, row.font, size, m + 26, rowY - 21.5));
    }
    // 206 is the card's height of 178 plus a gap of 28.
    return top - 206;
}

// A code of 0 would make an exception whose message speaks of success, so it becomes EIO.
[[noreturn]] void throwErrno(int code, const char* what) {
    throw std::system_error(code != 0 ? code : EIO, std::generic_category(), what);
}

} // namespace

std::optional<std::string> SetupCodeSheetSpec::normalizedSecretKey() const {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(email);
    if (trimmed.empty()) return std::nullopt;
    const std::string tag = AccountSecretKey::accountTag(trimmed);
    try {
        // The key is parsed against the trimmed address, the same one the tag was made from. Any
        // exception from here means that the key doesn't fit, and the caller learns only that
        // there is none.
        const std::string secret = AccountSecretKey::parse(secretKey, trimmed);
        return AccountSecretKey::format(tag, secret);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The stream operator prints through this too, so writing a spec to a log doesn't reveal the key.
std::string SetupCodeSheetSpec::description() const { return "SetupCodeSheetSpec(<redacted>)"; }

std::optional<Bytes> SetupCodeSheetRenderer::pdfData(const SetupCodeSheetSpec& spec,
                                                     const EmergencyKitRenderer::SetupLinkMaker& setupLink,
                                                     std::string_view supportEmail) {
    const std::string email = Text::trimmingSpacesAndNewlines(spec.email);
    if (email.empty()) return std::nullopt;
    const std::optional<std::string> key = spec.normalizedSecretKey();
    // An empty maker is refused here, before it would be called. The sheet has no form without a
    // QR code.
    if (!key || !setupLink) return std::nullopt;
    // The maker gets the key as the user has it, not the normalised one; SetupCodeLink::make, for
    // instance, does its own normalising.
    const std::optional<std::string> link = setupLink(email, spec.secretKey);
    if (!link) return std::nullopt;

    std::vector<std::string> lines;
    lines.push_back(R::fill(R::brandGreen) + " " + R::roundedRect(54, 678, 504, 60, 8) + " f");
    lines.push_back(R::textLine("Velmora Setup Code", R::white, R::FontRef::bold, 25, 78, 699));
    const std::string subtitle = "Created for " + email + " on " + R::formattedDate(spec.generatedAt) + ".";
    // The size is fitted first because the centring below needs the width at the final size. A
    // long address makes the subtitle smaller rather than wider.
    const double subtitleSize = R::fittedSize(subtitle, 10.5, R::contentWidth);
    lines.push_back(R::textLine(subtitle, R::brandGreen, R::FontRef::regular, subtitleSize,
                                54 + std::max(0.0, (504 - R::textWidth(subtitle, subtitleSize)) / 2), 656));
    const std::vector<std::string> intro = R::wrap(
        "This sheet signs in to your Velmora Account only together with your master password. It carries neither "
        "your Recovery Key nor your master password, so you can keep a copy in a password manager or on your phone "
        "for the day your Emergency Kit is not at hand.",
        11, 504);
    for (std::size_t i = 0; i < intro.size(); ++i) {
        lines.push_back(
            R::textLine(intro[i], R::ink, R::FontRef::regular, 11, 54, 632 - 14.5 * static_cast<double>(i)));
    }
    // The card's position follows the length of the introduction. Three lines give 632 - 43.5 - 14
    // = 574.5, and the card then returns 368.5 for the help text and the QR block. A longer
    // introduction pushes all of that down the page.
    const double top = 632 - 14.5 * static_cast<double>(intro.size()) - 14;
    const double y = drawAccountDetailsCard(lines, email, *key, 54, 504, top);

    lines.push_back(R::textLine("Need help?", R::ink, R::FontRef::bold, 11.5, 54, y));
    lines.push_back(R::textLine("Contact Velmora at:", R::ink, R::FontRef::regular, 10, 54, y - 16));
    lines.push_back(R::textLine(supportEmail, R::brandGreen, R::FontRef::regular, 10, 54, y - 30));
    // It is given the line list like the card, so it has to run before the lines are joined. The
    // annotation it returns is not page content and goes to assemblePDF separately.
    const std::optional<std::string> annotation = R::drawSetupCodeBlock(lines, *link, y, R::pageWidth, R::contentWidth);

    std::string content;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) content += '\n';
        content += lines[i];
    }
    Bytes file = R::assemblePDF(content, annotation);
    // An empty result stands for a failed assembly and is turned into nothing, so callers never
    // save an empty PDF.
    if (file.empty()) return std::nullopt;
    return file;
}

void SetupCodeSheetRenderer::writeProtectedPDF(const Bytes& data, const std::filesystem::path& path) {
    struct stat status {};
    // lstat looks at the link itself, where stat would follow it to its target. When lstat fails,
    // as it does for a file that doesn't exist yet, the write goes ahead and reports its own
    // errors.
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) throwErrno(ELOOP, "open");
    try {
        Files::atomicWrite(path, std::span<const std::uint8_t>(data.data(), data.size()), 0600);
    } catch (const FileError& error) {
        // The writer can report a symbolic link as well. Mapping that to ELOOP gives callers the
        // same code whichever of the two checks found it.
        throwErrno(error.reason() == FileError::Reason::symlink ? ELOOP : error.errorCode(), "write");
    }
}

} // namespace velmora
