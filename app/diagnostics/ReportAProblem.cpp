/*
 * Turns the user's words and a diagnostics document into a subject and a body, and turns that
 * report into a mail link, a composer command or clipboard text. A draft passes through the
 * address check, then percent encoding, then a length check on the finished link; a refusal at
 * either check yields no command. A failure to encode the diagnostics does not reach the caller:
 * the body then carries a paragraph with the error's type name.
 */
#include "app/diagnostics/ReportAProblem.hpp"

#include "app/diagnostics/DiagnosticsDocument.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"

namespace velmora::ReportAProblem {

namespace {

bool isMailtoUnreservedByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string mailtoPercentEncoded(std::string_view text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Mail bodies break lines as CRLF (RFC 6068).
        if (c == '\n' && (i == 0 || text[i - 1] != '\r')) {
            // Only a line feed without a carriage return before it is expanded. In an existing CR
            // LF pair the two bytes are escaped one by one below, which gives the same %0D%0A and
            // no doubled CR.
            out += "%0D%0A";
            continue;
        }
        if (isMailtoUnreservedByte(c)) {
            out += static_cast<char>(c);
        } else {
            // High half first: a space, 0x20, becomes %20, and é, stored as C3 A9, becomes %C3%A9.
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return out;
}

} // namespace

std::string currentErrorTypeName() {
    std::string name = currentExceptionTypeName();
    const auto template_ = name.find('<');
    // The search for the last "::" stops at the first '<', so qualifiers inside template arguments
    // are passed over: a::B<c::D> gives B<c::D>, where an unlimited search would leave D>.
    const auto cut = name.rfind("::", template_ == std::string::npos ? std::string::npos : template_);
    if (cut != std::string::npos) name = name.substr(cut + 2);
    return name;
}

std::string standardPrompt() {
    return "What went wrong? (Replace this line.)\n\nWhat were you doing just before it happened?\n\nWhat did you "
           "expect instead?";
}

Report buildReport(const std::string& prompt, const DiagnosticsDocument& document) {
    Report report;
    report.subject =
        "Velmora problem report " + document.snapshot.appVersion + " (" + document.snapshot.buildNumber + ")";
    try {
        const std::string text = document.encodedForDisplay();
        report.body = prompt + "\n\n" +
                      "———— Diagnostics (built on your computer, nothing was sent automatically) ————\n"
                      "This is the same report as Settings ▸ About ▸ Export Diagnostics. It contains no clipboard "
                      "contents, previews, item names, app names, file paths, your account email or this "
                      "computer's name. Read it, and delete it if you would rather not send it." +
                      "\n\n" + text;
    } catch (...) {
        const std::string type = currentErrorTypeName();
        static const Logger logger{"ReportAProblem"};
        logger.error("Diagnostics could not be encoded for a problem report ({}).", {pub(type)});
        // Only the body is taken from the fallback report, so the subject built above keeps its
        // version and build; the empty strings end up in the discarded subject.
        report.body = reportWithoutDiagnostics(prompt, {}, {}, type).body;
    }
    return report;
}

Report reportWithoutDiagnostics(const std::string& prompt, const std::string& version, const std::string& build,
                                const std::string& reason) {
    Report report;
    report.subject = "Velmora problem report " + version + " (" + build + ")";
    report.body = prompt +
                  "\n\n———— Diagnostics ————\nVelmora could not build the diagnostics report on this computer (" +
                  reason + "). Nothing was sent. Sending this message anyway still helps.";
    return report;
}

bool isPlainMailAddress(std::string_view address) {
    const auto at = address.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size() ||
        address.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    for (const char c : address) {
        // Where char is signed, bytes from 0x80 up would be negative and fall under the 0x20 test;
        // read as unsigned, they are accepted.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || std::string_view("?&#%,;<>\"'\\").find(c) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> mailtoURL(std::string_view address, const Report& report) {
    if (!isPlainMailAddress(address)) return std::nullopt;
    // The address goes in unescaped, which the check above allows: without '?' or '&' it cannot
    // start a field of its own.
    return "mailto:" + std::string(address) + "?subject=" + mailtoPercentEncoded(report.subject) +
           "&body=" + mailtoPercentEncoded(report.body);
}

std::optional<std::vector<std::string>> draftCommand(std::string_view address, const Report& report) {
    static const Logger logger{"ReportAProblem"};
    auto url = mailtoURL(address, report);
    if (!url) {
        logger.error("The support address is not a plain address: no mail draft was made.");
        return std::nullopt;
    }
    // Measured on the encoded link. An escaped byte takes three, so 40,960 of them fill the
    // 122,880 limit and the rest of the link puts it over.
    if (url->size() > maxMailtoLength) {
        logger.notice("The mail draft is too long to hand over as a link: no mail draft was made.");
        return std::nullopt;
    }
    return std::vector<std::string>{"xdg-email", std::move(*url)};
}

std::string clipboardText(const Report& report) { return "Subject: " + report.subject + "\n\n" + report.body; }

std::string noMailAppMessage(std::string_view address) {
    return "The report has been copied to your clipboard. Paste it into an email to " + std::string(address) + ".";
}

} // namespace velmora::ReportAProblem
