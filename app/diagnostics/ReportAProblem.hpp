#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct DiagnosticsDocument;

// A problem report for the user's own mail program: a subject naming the
// version and a body of the user's words followed by the on-device
// diagnostics, shown in full so the user can read or delete it before sending.
// Nothing is sent by the program itself. The feedback form's own mail (its
// subject and the user's words alone) goes out through the same draft code.
namespace ReportAProblem {

// The draft's only recipient unless the deployment sets another.
inline constexpr const char* supportAddress = "support@velmora.app";

struct Report {
    std::string subject;
    std::string body;
    bool operator==(const Report&) const = default;
};

// The three questions put before the diagnostics when the user wrote nothing.
std::string standardPrompt();

// Subject "Velmora problem report <version> (<build>)"; the body is the prompt,
// the header block and the document's text. When the document cannot be
// encoded the body says so, naming only the error's type, and the failure is
// logged.
Report buildReport(const std::string& prompt, const DiagnosticsDocument& document);

// The report when no diagnostics could be built: the prompt and a paragraph
// naming `reason` (an error's type name).
Report reportWithoutDiagnostics(const std::string& prompt, const std::string& version, const std::string& build,
                                const std::string& reason);

// The unqualified type name of the exception being handled
// ("velmora::FoundationJSONWriter::EncodingError" -> "EncodingError"): the
// only thing a report or a log line says about a failed build.
std::string currentErrorTypeName();

// An address that can stand alone after "mailto:": one "@", and no white
// space, control characters or "?&#%,;<>\"'\\" that could add recipients,
// headers or a body of their own.
bool isPlainMailAddress(std::string_view address);

// "mailto:<address>?subject=…&body=…", every byte outside the unreserved set
// percent-encoded (line breaks as %0D%0A). None when `address` is not plain.
std::optional<std::string> mailtoURL(std::string_view address, const Report& report);

// One program argument is limited to 128 KiB: a longer link cannot be handed
// over, and counts as a draft no mail program could take.
inline constexpr std::size_t maxMailtoLength = 120 * 1024;

// The desktop's mail composer, as a program and its arguments: the URL is one
// argument of its own and no shell ever sees it. None when the address is not
// plain or the link is too long.
std::optional<std::vector<std::string>> draftCommand(std::string_view address, const Report& report);

// What the clipboard fallback writes: "Subject: <subject>\n\n<body>".
std::string clipboardText(const Report& report);

// The fallback alert's texts.
inline constexpr const char* noMailAppTitle = "No mail app is set up on this computer";
// The same alert when the user asked for the copy.
inline constexpr const char* copiedTitle = "The report is on the clipboard";
std::string noMailAppMessage(std::string_view address);

} // namespace ReportAProblem

// Hands a command to the desktop and answers, later and on the caller's
// executor, whether a mail program took the draft.
using MailDraftLauncher =
    std::function<void(std::vector<std::string> command, std::function<void(bool opened)> done)>;

} // namespace velmora
