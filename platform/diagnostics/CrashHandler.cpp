/*
 * Writes a binary crash record when the process gets a fatal signal, then lets the signal end the
 * process. install() does the work that allocates or may throw: it sets aside an earlier record,
 * lists the loaded objects and prepares the paths and the stack. The signal handler then only
 * reads that prepared state, collects the stack frames and writes the record to a partial file,
 * which it renames once complete.
 */
#include "platform/diagnostics/CrashHandler.hpp"

#include "platform/diagnostics/CrashRecord.hpp"
#include "platform/foundation/BuildIdentity.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace velmora {
namespace {

// install() walks this list twice, first to restore the default actions and then to set the
// handler.
constexpr int crashHandledSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t crashAlternateStackBytes = 64 * 1024;

// Everything the handler reads, filled in by install() before the handlers are set.
struct CrashHandlerState {
    char recordPath[PATH_MAX] = {};
    char partialPath[PATH_MAX] = {};
    char version[CrashRecord::maximumVersionBytes] = {};
    std::uint32_t versionLength = 0;
    // The encoded object table (CrashRecordObjectHead + build id + name per object).
    std::vector<std::uint8_t>* objectTable = nullptr;
    std::uint32_t objectCount = 0;
};

CrashHandlerState crashHandlerState;
std::atomic<bool> crashHandlerInstalled{false};
// Set by the first handler to run and never reset, which limits the process to one record.
std::atomic<bool> crashHandlerEntered{false};
void* crashAlternateStack = nullptr;

// Returns 0 when the context is null or the processor is neither x86-64 nor AArch64; the handler
// takes 0 as unknown.
std::uint64_t crashContextProgramCounter(void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
    if (!uc) return 0;
#if defined(__x86_64__)
    return static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uint64_t>(uc->uc_mcontext.pc);
#else
    return 0;
#endif
}

// Carries on after short writes and interrupted calls. If 60 of 100 bytes are written, the next
// round writes the remaining 40. A count of 0 succeeds without a write.
bool crashWriteWhole(int fd, const void* data, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

extern "C" void velmoraFatalSignalHandler(int signalNumber, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    // One record per process: a second thread failing meanwhile only ends the process.
    if (!crashHandlerEntered.exchange(true)) {
        void* unwound[CrashRecord::maximumFrames];
        const int unwoundCount = ::backtrace(unwound, static_cast<int>(CrashRecord::maximumFrames));
        std::uint64_t frames[CrashRecord::maximumFrames];
        std::uint32_t frameCount = 0;
        const std::uint64_t pc = crashContextProgramCounter(context);
        // The unwinder starts in this handler and the kernel's return trampoline; the
        // report starts at the instruction that failed.
        int start = -1;
        // Looks for the failing instruction among the return addresses. With handler, trampoline,
        // failing instruction and caller in the array, `start` becomes 2.
        for (int i = 0; i < unwoundCount; ++i) {
            if (reinterpret_cast<std::uint64_t>(unwound[i]) == pc) {
                start = i;
                break;
            }
        }
        // Without a match, the program counter from the context goes first, if known, and the two
        // innermost entries are skipped as handler and trampoline. min() keeps `start` within a
        // shorter trace.
        if (start < 0) {
            if (pc != 0) frames[frameCount++] = pc;
            start = std::min(unwoundCount, 2);
        }
        for (int i = start; i < unwoundCount && frameCount < CrashRecord::maximumFrames; ++i) {
            frames[frameCount++] = reinterpret_cast<std::uint64_t>(unwound[i]);
        }

        // The header goes first because its counts tell a reader how long the version, the frames
        // and the object table after it are.
        CrashRecordHeader header{};
        std::memcpy(header.magic, CrashRecord::magic, sizeof header.magic);
        header.layoutVersion = CrashRecord::layoutVersion;
        header.signal = signalNumber;
        header.signalCode = info ? info->si_code : 0;
        header.threadId = static_cast<std::uint32_t>(::syscall(SYS_gettid));
        header.faultAddress = info ? reinterpret_cast<std::uint64_t>(info->si_addr) : 0;
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        header.crashedAtUnixSeconds = now.tv_sec;
        header.versionLength = crashHandlerState.versionLength;
        header.frameCount = frameCount;
        header.objectCount = crashHandlerState.objectCount;

        // O_TRUNC drops what an unfinished attempt left behind, O_NOFOLLOW refuses a symbolic link
        // at this path, and 0600 keeps the record readable by its owner alone.
        const int fd = ::open(crashHandlerState.partialPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const auto* table = crashHandlerState.objectTable;
            const bool whole = crashWriteWhole(fd, &header, sizeof header) &&
                               crashWriteWhole(fd, crashHandlerState.version, crashHandlerState.versionLength) &&
                               crashWriteWhole(fd, frames, frameCount * sizeof(std::uint64_t)) &&
                               (!table || crashWriteWhole(fd, table->data(), table->size()));
            ::close(fd);
            // Renaming replaces the target in one step, so the final path does not show a
            // half-written record. After a failed write, the partial file stays under its own
            // name.
            if (whole) ::rename(crashHandlerState.partialPath, crashHandlerState.recordPath);
        }
    }
    errno = savedErrno;
    // SA_RESETHAND has put the default action back; the signal is blocked until this
    // handler returns, and is then delivered again with that action.
    ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), signalNumber);
}

// `count` is the number of entries in `bytes`; it travels separately, in the record's header.
struct CrashObjectTableBuilder {
    std::vector<std::uint8_t> bytes;
    std::uint32_t count = 0;
};

// The record's object table: each loaded object that has executable code, as finished bytes.
CrashObjectTableBuilder crashObjectTable(const std::string& executableName) {
    CrashObjectTableBuilder builder;
    for (auto& object : BuildIdentity::loadedObjects()) {
        if (builder.count >= CrashRecord::maximumObjects) break;
        if (object.executableStart >= object.executableEnd) continue;
        std::string name = std::move(object.name);
        // The loader reports the main program with an empty name, so an unnamed first entry gets
        // the executable's path.
        if (name.empty() && builder.count == 0) name = executableName;
        auto& buildId = object.buildId;
        // An overlong build id is cut to the limit, while an overlong name is dropped whole.
        if (buildId.size() > CrashRecord::maximumBuildIdBytes) buildId.resize(CrashRecord::maximumBuildIdBytes);
        if (name.size() > CrashRecord::maximumNameBytes) name.clear();
        // The sizes are taken after trimming, so they match the bytes appended below: a 20-byte id
        // and a 9-byte name add 29 bytes after the head.
        CrashRecordObjectHead head{object.loadAddress, object.executableStart, object.executableEnd,
                                   static_cast<std::uint32_t>(buildId.size()), static_cast<std::uint32_t>(name.size())};
        const auto* headBytes = reinterpret_cast<const std::uint8_t*>(&head);
        builder.bytes.insert(builder.bytes.end(), headBytes, headBytes + sizeof head);
        builder.bytes.insert(builder.bytes.end(), buildId.begin(), buildId.end());
        builder.bytes.insert(builder.bytes.end(), name.begin(), name.end());
        ++builder.count;
    }
    return builder;
}

void copyCrashPath(char (&target)[PATH_MAX], const std::filesystem::path& path) {
    const auto& text = path.native();
    // Equal length is refused too, since the terminating null needs the last byte of the array.
    if (text.size() >= PATH_MAX) throw std::invalid_argument("the crash record's path is too long");
    std::memcpy(target, text.c_str(), text.size() + 1);
}

} // namespace

// Moves a record left by an earlier run to a time-stamped name, so a new crash does not replace
// it. File system errors are not reported, and install() carries on.
void CrashHandler::setAsideEarlierRecord(const std::filesystem::path& dataFolder) {
    const auto record = recordPath(dataFolder);
    std::error_code error;
    // symlink_status does not follow links, so a symbolic link at the record's path is left alone,
    // as is a missing file.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(record, error))) return;
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Zero-padded, so the names sort oldest first.
    char stamp[32];
    // A present-day count has 19 digits, so 1700000000000000000 becomes 01700000000000000000.
    std::snprintf(stamp, sizeof stamp, "%020lld", static_cast<long long>(now));
    const auto earlier = dataFolder / (std::string(earlierRecordPrefix) + stamp + ".bin");
    std::filesystem::rename(record, earlier, error);
}

void CrashHandler::install(const std::filesystem::path& dataFolder, std::string_view applicationVersion) {
    setAsideEarlierRecord(dataFolder);
    // The paths are built in local buffers first, so one that is too long throws before the
    // handler's state is touched.
    char finalPath[PATH_MAX];
    char partialPath[PATH_MAX];
    copyCrashPath(finalPath, CrashHandler::recordPath(dataFolder));
    copyCrashPath(partialPath, CrashHandler::partialRecordPath(dataFolder));

    char executable[PATH_MAX];
    // readlink adds no terminating null, so the returned length marks the end. On failure the name
    // stays empty.
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    const std::string executableName =
        length > 0 ? std::string(executable, static_cast<std::size_t>(length)) : std::string();
    CrashObjectTableBuilder builder = crashObjectTable(executableName);

    // The first call loads the unwinder (it allocates); later calls do not. glibc loads it before
    // it looks at the size, so a call for no frames loads it without walking a frame: a walk would
    // search the program's unwind tables and keep a third of a megabyte of them resident.
    void* primer[1];
    (void)::backtrace(primer, 0);

    // Mapped once and kept for the life of the process; later calls reuse it. The handler needs a
    // stack of its own to run after a stack overflow. sigaltstack covers only the calling thread.
    if (!crashAlternateStack) {
        void* stack = ::mmap(nullptr, crashAlternateStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (stack == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "crash handler stack");
        stack_t alternate{};
        alternate.ss_sp = stack;
        alternate.ss_size = crashAlternateStackBytes;
        if (::sigaltstack(&alternate, nullptr) != 0) {
            // Saved first, because munmap may change errno.
            const int error = errno;
            ::munmap(stack, crashAlternateStackBytes);
            throw std::system_error(error, std::generic_category(), "crash handler stack");
        }
        crashAlternateStack = stack;
    }

    // The handlers are off while the state changes, so no handler reads it half-written.
    for (const int signalNumber : crashHandledSignals) ::signal(signalNumber, SIG_DFL);
    std::memcpy(crashHandlerState.recordPath, finalPath, sizeof finalPath);
    std::memcpy(crashHandlerState.partialPath, partialPath, sizeof partialPath);
    const auto versionLength = std::min(applicationVersion.size(), CrashRecord::maximumVersionBytes);
    // An empty view may have a null data pointer, which memcpy must not be given. The stored
    // version has no terminating null; versionLength marks its end.
    if (versionLength > 0) std::memcpy(crashHandlerState.version, applicationVersion.data(), versionLength);
    crashHandlerState.versionLength = static_cast<std::uint32_t>(versionLength);
    // A previous table is kept, not freed: a handler on another thread could still be reading it.
    static std::vector<std::unique_ptr<std::vector<std::uint8_t>>> crashObjectTables;
    // Each table has its own heap object, so the pointer handed to the handler stays valid when
    // the outer vector grows.
    crashObjectTables.push_back(std::make_unique<std::vector<std::uint8_t>>(std::move(builder.bytes)));
    crashHandlerState.objectTable = crashObjectTables.back().get();
    crashHandlerState.objectCount = builder.count;

    struct sigaction action {};
    action.sa_sigaction = velmoraFatalSignalHandler;
    // SA_SIGINFO passes the fault details and context, SA_ONSTACK selects the alternate stack, and
    // SA_RESETHAND makes a repeated signal fatal.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    // The other handled signals stay unblocked. If the handler itself fails with one of them, it
    // is entered again, finds crashHandlerEntered set and goes straight to ending the process.
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : crashHandledSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            throw std::system_error(errno, std::generic_category(), "crash handler");
        }
    }
    // Set last, so isInstalled() turns true only after each signal has its handler.
    crashHandlerInstalled.store(true);
}

void CrashHandler::install(const std::filesystem::path& dataFolder) { install(dataFolder, BuildIdentity::version()); }

bool CrashHandler::isInstalled() { return crashHandlerInstalled.load(); }

} // namespace velmora
