// The kit reading helper: reads one file from its standard input and writes its pages
// (EmergencyKitPagesWire) to its standard output. It runs under its own CPU time, memory and
// stack limits, so a hostile document ends this process, never the application that started it.

#include "app/account/EmergencyKitPagesWire.hpp"
#include "app/account/pdf/EmergencyKitPDFPages.hpp"
#include "platform/foundation/HelperProgram.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <string>

int main() {
    using velmora::HelperProgram::limit;
    limit(RLIMIT_CPU, 5);
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_STACK, rlim_t{16} << 20);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The address and thread sanitisers reserve far more address space than this; their builds go
    // without.
    limit(RLIMIT_AS, rlim_t{512} << 20);
#endif

    const auto file = velmora::HelperProgram::readInput(velmora::EmergencyKitPagesWire::maxInputBytes);
    if (!file) return 2;
    const std::string answer = velmora::EmergencyKitPagesWire::encode(velmora::EmergencyKitPDFPages::read(*file));
    // Ends here, without the libraries' exit-time work: the answer is written, and the app goes
    // by the exit status.
    ::_exit(velmora::HelperProgram::writeAnswer(answer) ? 0 : 2);
}
