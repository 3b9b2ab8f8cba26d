#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace velmora {

// Small helper programs of the desktop (xdg-open, xdg-email, xdg-mime): started directly,
// never through a shell, the program looked up on the PATH.
namespace ChildProcess {

// Starts `command` with its standard input on /dev/null; its standard output on `output`
// when that is not negative, else (like its standard error) left as ours or, with
// `quiet`, on /dev/null. The child's id, or -1 when it could not be started.
pid_t spawn(std::vector<std::string> command, int output = -1, bool quiet = false);

// Waits for the child to end: its exit status, or -1 when it ended otherwise.
int waitForExit(pid_t pid);

} // namespace ChildProcess

} // namespace velmora
