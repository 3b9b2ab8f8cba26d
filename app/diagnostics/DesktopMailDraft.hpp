#pragma once

#include "app/diagnostics/ReportAProblem.hpp"

#include <chrono>

namespace velmora {

class Executor;

// Opens mail drafts through the desktop's composer (`xdg-email`), started
// directly with its arguments (no shell). A draft counts as opened when the
// command exits with 0, or is still running after `settle` (a composer that
// stays in the foreground); a command that cannot be started or fails counts
// as no mail program. The answer comes on `main`.
MailDraftLauncher desktopMailDraftLauncher(Executor& main,
                                           std::chrono::milliseconds settle = std::chrono::seconds(10));

} // namespace velmora
