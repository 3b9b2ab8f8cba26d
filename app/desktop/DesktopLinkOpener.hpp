#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Opens the links the program hands to the desktop (release notes, terms, privacy, account
// pages, a clip's link) and tells the user when one could not be opened, offering to copy it.
//
// The desktop's opener (`xdg-open`) is started directly with the link as its one argument, never
// through a shell. A link counts as opened when the opener exits with 0, or is still running
// after `settle` (it runs a browser in the foreground); it could not be opened when the opener
// cannot be started or exits otherwise ("no method available" when no browser is set up), or
// when the link is refused before that (see isOpenableLink). The wait runs off the main thread;
// the outcome is handled on the main thread through `toMain`.
//
// Shared-owned: an answer that arrives after the opener is gone is dropped.
class DesktopLinkOpener : public std::enable_shared_from_this<DesktopLinkOpener> {
public:
    // What the user is told about a link that could not be opened.
    struct Failure {
        std::string title;
        std::string message;
        // The link itself, whole, for "Copy Link".
        std::string link;
    };

    struct Environment {
        // Hands a function to the main thread; required.
        std::function<void(std::function<void()>)> toMain;
        // Shows the failure, with "Copy Link" calling copyLink(failure.link). None: logged only.
        std::function<void(const Failure&)> showFailure;
        // The program's own clipboard write; false when there is no clipboard.
        std::function<bool(const std::string& text)> copyText;
        // The opener program and any leading arguments; the link is appended.
        std::vector<std::string> command = defaultCommand();
        std::chrono::milliseconds settle = std::chrono::seconds(5);
    };

    static std::vector<std::string> defaultCommand() { return {"xdg-open"}; }

    static constexpr const char* failureTitle = "The link couldn't be opened";
    static constexpr const char* copyLinkTitle = "Copy Link";
    static constexpr const char* copyRefusedText = "The link could not be copied: no clipboard is available.";
    // Links longer than this are shortened with "…" in the message (never in the copy).
    static constexpr std::size_t shownLinkLength = 200;

    // "No program on this computer could open <link>. Copy the link to open it another way."
    static std::string failureMessage(std::string_view link);
    // An absolute link with a scheme ("https:", "mailto:", …) and no white space or control
    // characters; anything else (a leading "-" that the opener would read as an option, a bare
    // path) is refused.
    static bool isOpenableLink(std::string_view link);

    explicit DesktopLinkOpener(Environment environment);

    // Opens `link`; `done(opened)` (optional) on the main thread once the outcome is known. A
    // failure is also shown through showFailure before `done` runs, unless `tellFailure` is false
    // (the caller says it in words of its own).
    void open(const std::string& link, std::function<void(bool opened)> done = {}, bool tellFailure = true);
    // "Copy Link": the program's own clipboard write; false when it could not be made.
    bool copyLink(const std::string& link) const;

private:
    void finished(const std::string& link, bool opened, bool tellFailure, const std::function<void(bool)>& done) const;

    Environment environment_;
};

} // namespace velmora
