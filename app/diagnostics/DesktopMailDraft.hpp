#pragma once

#include "app/diagnostics/ReportAProblem.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace velmora {

class Executor;

// The question that tells whether the desktop has a mail program for mailto:
// links: `xdg-mime query default x-scheme-handler/mailto`.
std::vector<std::string> mailtoHandlerQuery();

// Opens mail drafts through the desktop's composer (`xdg-email`), started
// directly with its arguments (no shell). First `handlerQuery` (when not
// empty) must exit with 0 and name a handler; without one no composer is
// started. A draft counts as opened when the command exits with 0, or is still
// running after `settle` (a composer that stays in the foreground); a command
// that cannot be started or fails counts as no mail program. The work runs off
// the main thread; the answer comes on `main`.
MailDraftLauncher desktopMailDraftLauncher(Executor& main,
                                           std::chrono::milliseconds settle = std::chrono::seconds(10),
                                           std::vector<std::string> handlerQuery = mailtoHandlerQuery());

} // namespace velmora
