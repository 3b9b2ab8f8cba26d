// The PDF screening helper: reads one PDF from its standard input and writes
// the screening's answer (PDFScreeningWire) to its standard output. It runs
// under its own CPU time, memory and stack limits, so a hostile document ends
// this process, never the application that started it.

#include "app/automation/AgentAccessGuard.hpp"
#include "app/automation/PDFScreeningWire.hpp"
#include "app/automation/pdf/PDFDocumentScreening.hpp"
#include "platform/foundation/HelperProgram.hpp"

#include <sys/resource.h>
#include <unistd.h>

int main() {
    using velmora::HelperProgram::limit;
    limit(RLIMIT_CPU, 10);
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_STACK, rlim_t{16} << 20);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The address and thread sanitisers reserve far more address space than this; their builds go
    // without.
    limit(RLIMIT_AS, rlim_t{1} << 30);
#endif

    const auto pdf = velmora::HelperProgram::readInput(velmora::PDFScreeningWire::maxInputBytes);
    if (!pdf) return 2;
    const auto reading = velmora::PDFDocumentScreening::read(
        *pdf, [](std::string_view text) { return velmora::AgentAccessGuard::holdsSecret(text); }, nullptr);
    // Ends here, without the libraries' exit-time work (a leak check in sanitized builds among
    // it): the answer is written, and the application goes by the exit status.
    ::_exit(velmora::HelperProgram::writeAnswer(velmora::PDFScreeningWire::encode(reading)) ? 0 : 2);
}
