#include "platform/foundation/ProcessInfo.hpp"

#include "platform/foundation/Uuid.hpp"

#include <pwd.h>
#include <unistd.h>

namespace velmora {

std::string ProcessInfo::userName() {
    std::string buffer(4096, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name) {
        return found->pw_name;
    }
    return std::to_string(geteuid());
}

std::string ProcessInfo::globallyUniqueString() {
    return Uuid::random().uuidString() + "-" + std::to_string(getpid());
}

} // namespace velmora
