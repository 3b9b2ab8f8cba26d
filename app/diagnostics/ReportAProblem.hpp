#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velmora {

struct DiagnosticsDocument;

// A problem report for the user's own mail program: a subject naming the
// version and a body of the user's words followed by the on-device
// diagnostics, shown in full so the user can read or delete it before sending.
// Nothing is sent by the program itself.
namespace ReportAProblem {

// The draft's only recipient (a deployment setting).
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

// "mailto:<support>?subject=…&body=…", every byte outside the unreserved set
// percent-encoded (line breaks as %0D%0A).
std::string mailtoURL(const Report& report);

// The desktop's mail composer, as a program and its arguments: the URL is one
// argument of its own and no shell ever sees it.
std::vector<std::string> draftCommand(const Report& report);

// What the clipboard fallback writes: "Subject: <subject>\n\n<body>".
std::string clipboardText(const Report& report);

// The fallback alert's texts.
inline constexpr const char* noMailAppTitle = "No mail app is set up on this computer";
std::string noMailAppMessage();

} // namespace ReportAProblem

// Hands a command to the desktop and answers, later and on the caller's
// executor, whether a mail program took the draft.
using MailDraftLauncher =
    std::function<void(std::vector<std::string> command, std::function<void(bool opened)> done)>;

} // namespace velmora
