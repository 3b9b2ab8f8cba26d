#include "app/desktop/DesktopLinkOpener.hpp"

#include "platform/foundation/ChildProcess.hpp"
#include "platform/foundation/Logger.hpp"

#include <cerrno>
#include <sys/wait.h>
#include <thread>

namespace velmora {

namespace {

const Logger& linkOpenerLogger() {
    static const Logger logger{"LinkOpener"};
    return logger;
}

bool isSchemeStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isSchemeByte(char c) { return isSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// Runs the opener and waits for it: true when it exits with 0 or is still running after `settle`.
bool runLinkOpener(std::vector<std::string> command, std::chrono::milliseconds settle) {
    const std::string program = command.front();
    const pid_t pid = ChildProcess::spawn(std::move(command), -1, true);
    if (pid < 0) {
        linkOpenerLogger().error("{} could not be started; the link was not opened", {pub(program)});
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + settle;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
            linkOpenerLogger().error("{} could not open the link (exit {})",
                                     {pub(program), pub(WIFEXITED(status) ? WEXITSTATUS(status) : -1)});
            return false;
        }
        if (ended < 0 && errno != EINTR) {
            linkOpenerLogger().error("{} could not be watched; the link counts as not opened", {pub(program)});
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // Still running: it keeps a browser in the foreground, which has the link. Reaped here.
            std::thread([pid] { ChildProcess::waitForExit(pid); }).detach();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

} // namespace

std::string DesktopLinkOpener::failureMessage(std::string_view link) {
    std::string shown(link.substr(0, shownLinkLength));
    if (link.size() > shownLinkLength) {
        // Cut on a character boundary, never inside a UTF-8 sequence.
        while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
        if (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0x80) != 0) shown.pop_back();
        shown += "…";
    }
    return "No program on this computer could open " + shown + ". Copy the link to open it another way.";
}

bool DesktopLinkOpener::isOpenableLink(std::string_view link) {
    if (link.empty() || !isSchemeStart(link.front())) return false;
    const auto colon = link.find(':');
    if (colon == std::string_view::npos || colon + 1 == link.size()) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeByte(link[i])) return false;
    }
    for (const char c : link) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    return true;
}

DesktopLinkOpener::DesktopLinkOpener(Environment environment) : environment_(std::move(environment)) {
    if (!environment_.showFailure) linkOpenerLogger().error("No way to show a link that could not be opened");
}

void DesktopLinkOpener::open(const std::string& link, std::function<void(bool opened)> done, bool tellFailure) {
    if (!isOpenableLink(link)) {
        linkOpenerLogger().error("A link that is not an absolute address was not opened");
        finished(link, false, tellFailure, done);
        return;
    }
    if (environment_.command.empty() || !environment_.toMain) {
        linkOpenerLogger().error("No program to open links with is set");
        finished(link, false, tellFailure, done);
        return;
    }
    std::vector<std::string> command = environment_.command;
    command.push_back(link);
    std::weak_ptr<const DesktopLinkOpener> weak = weak_from_this();
    if (weak.expired()) {
        linkOpenerLogger().fault("The link opener is not shared-owned; the link was not opened");
        finished(link, false, tellFailure, done);
        return;
    }
    std::thread([weak, link, done = std::move(done), tellFailure, command = std::move(command),
                 settle = environment_.settle, toMain = environment_.toMain]() mutable {
        const bool opened = runLinkOpener(std::move(command), settle);
        toMain([weak, link = std::move(link), done = std::move(done), tellFailure, opened] {
            if (const auto self = weak.lock()) self->finished(link, opened, tellFailure, done);
        });
    }).detach();
}

void DesktopLinkOpener::finished(const std::string& link, bool opened, bool tellFailure,
                                 const std::function<void(bool)>& done) const {
    if (!opened && tellFailure) {
        if (environment_.showFailure) {
            environment_.showFailure(Failure{failureTitle, failureMessage(link), link});
        } else {
            linkOpenerLogger().error("A link could not be opened, and nothing can say so");
        }
    }
    if (done) done(opened);
}

bool DesktopLinkOpener::copyLink(const std::string& link) const {
    if (environment_.copyText && environment_.copyText(link)) return true;
    linkOpenerLogger().error("The link could not be put on the clipboard");
    return false;
}

} // namespace velmora
