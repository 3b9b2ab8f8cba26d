#pragma once

#include <string>

namespace velmora {

// Facts about the running process that records name.
class ProcessInfo {
public:
    // The login name of the user running the program (the numeric user id
    // when the account has no name).
    static std::string userName();
    // A text no other call, in this process or another, returns: a random
    // UUID followed by "-" and the process id.
    static std::string globallyUniqueString();
};

} // namespace velmora
