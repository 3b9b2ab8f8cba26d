// The kit reading helper: reads one file from its standard input and writes its pages
// (EmergencyKitPagesWire) to its standard output. It runs under its own CPU time, memory and
// stack limits, so a hostile document ends this process, never the application that started it.

#include "app/account/EmergencyKitPagesWire.hpp"
#include "app/account/pdf/EmergencyKitPDFPages.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

void limit(int resource, rlim_t value) {
    rlimit bound{value, value};
    ::setrlimit(resource, &bound);
}

bool writeAll(const std::string& data) {
    std::size_t written = 0;
    while (written < data.size()) {
        const auto sent = ::write(STDOUT_FILENO, data.data() + written, data.size() - written);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        written += static_cast<std::size_t>(sent);
    }
    return true;
}

} // namespace

int main() {
    limit(RLIMIT_CPU, 5);
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_STACK, rlim_t{16} << 20);
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitiser reserves far more address space than this; its builds go without.
    limit(RLIMIT_AS, rlim_t{512} << 20);
#endif

    velmora::Bytes file;
    std::uint8_t buffer[65536];
    for (;;) {
        const auto got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return 2;
        if (got == 0) break;
        file.insert(file.end(), buffer, buffer + got);
        if (file.size() > velmora::EmergencyKitPagesWire::maxInputBytes) return 2;
    }
    const std::string answer = velmora::EmergencyKitPagesWire::encode(velmora::EmergencyKitPDFPages::read(file));
    // Ends here, without the libraries' exit-time work: the answer is written, and the app goes
    // by the exit status.
    ::_exit(writeAll(answer) ? 0 : 2);
}
