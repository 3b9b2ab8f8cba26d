#include "app/security/protection/ProcessHardening.hpp"

#include "platform/foundation/Logger.hpp"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>

namespace velmora {

bool ProcessHardening::disableCoreDumps() {
    static const Logger logger("ProcessHardening");
    const rlimit none{0, 0};
    const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
    if (limited) {
        logger.debug("Core dumps disabled (RLIMIT_CORE = 0)");
    } else {
        logger.error("Failed to disable core dumps: errno {}", {pub(errno)});
    }
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        logger.error("Failed to mark the process not dumpable: errno {}", {pub(errno)});
    }
    return limited;
}

} // namespace velmora
