/*
 * Starts the opener program, answers at once whether it started, and leaves a detached thread to
 * wait for its exit. A failing exit ends the sign-in wait noted at launch. The returned function
 * and that thread hold `main` and `inbox` by reference, so both must outlive them.
 */
#include "app/account/DesktopBrowserOpener.hpp"

#include "app/account/AuthCallbackInbox.hpp"
#include "app/account/OAuthSignInError.hpp"
#include "platform/foundation/ChildProcess.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"

#include <thread>

namespace velmora {

namespace {

const Logger& browserOpenerLogger() {
    static const Logger logger{"DesktopBrowserOpener"};
    return logger;
}

} // namespace

URLOpener DesktopBrowserOpener::make(Executor& main, AuthCallbackInbox& inbox, std::vector<std::string> command) {
    return [&main, &inbox, command = std::move(command)](const std::string& url) {
        if (command.empty()) {
            browserOpenerLogger().error("No program to open a web browser with is set");
            return false;
        }
        if (!url.starts_with("https://")) {
            browserOpenerLogger().error("Refused to open a sign-in page that is not an https address");
            return false;
        }
        std::vector<std::string> full = command;
        full.push_back(url);
        const pid_t pid = ChildProcess::spawn(std::move(full), -1, true);
        if (pid < 0) {
            browserOpenerLogger().error("{} could not be started", {pub(command.front())});
            return false;
        }
        // The sign-in must already be waiting here, or a later failure is only logged. If ticket 1
        // has given way to 2 by the exit, fail(1) changes nothing.
        const auto ticket = inbox.waitingTicket();
        std::thread([&main, &inbox, pid, ticket, program = command.front()] {
            const int exitCode = ChildProcess::waitForExit(pid);
            if (exitCode == 0) return;
            browserOpenerLogger().error("{} could not open the sign-in page (exit {})", {pub(program), pub(exitCode)});
            if (!ticket) return;
            // The inbox has no lock, so the thread hands the failure over instead of calling it
            // directly.
            main.post([&inbox, ticket] {
                inbox.fail(*ticket, OAuthSignInError::provider(OAuthSignInError::couldNotOpenBrowser));
            });
        }).detach();
        return true;
    };
}

} // namespace velmora
