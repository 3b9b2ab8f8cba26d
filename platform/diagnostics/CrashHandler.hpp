#pragma once

#include <filesystem>
#include <string_view>

namespace velmora {

// The process's handler of fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT).
//
// install() does all the work that is not safe inside a signal handler ahead of time:
// it computes the record's paths, reads the build ids and executable ranges of every
// object loaded now (dl_iterate_phdr) into a finished byte table, primes backtrace()
// (whose first call loads the unwinder), and sets up an alternate signal stack for the
// installing thread, so that a stack overflow there can still be recorded. The handler
// itself then only calls async-signal-safe functions: backtrace() (primed), open(2),
// write(2), close(2), rename(2) and tgkill(2). It writes the record (CrashRecord) to
// "<record>.partial" and renames it over the record when complete, so a record that
// exists was written whole; then the signal is raised again with its default action
// (the handler is installed with SA_RESETHAND), and the process ends as it would have.
//
// Objects loaded after install() (a library opened later) are not in the table: their
// frames keep their addresses but name no object.
class CrashHandler {
public:
    // The record's name in the data folder.
    static constexpr const char* recordFileName = "PendingCrash.v1.bin";
    static std::filesystem::path recordPath(const std::filesystem::path& dataFolder) {
        return dataFolder / recordFileName;
    }
    static std::filesystem::path partialRecordPath(const std::filesystem::path& dataFolder) {
        return dataFolder / (std::string(recordFileName) + ".partial");
    }
    // A record still in the folder when a run installs the handler was left by an earlier
    // run that was not yet taken in (that run crashed before it got so far). It is moved
    // to "PendingCrash.v1.earlier-<nanoseconds>.bin" so this run's own crash cannot write
    // over it; the intake takes these and the record alike. A record that cannot be moved
    // stays where it is.
    static constexpr const char* earlierRecordPrefix = "PendingCrash.v1.earlier-";
    static void setAsideEarlierRecord(const std::filesystem::path& dataFolder);

    // Installs the handler for the whole process, after setting aside an earlier record
    // (a second call replaces the record's folder and version and reads the loaded
    // objects again). Throws std::system_error
    // when a handler or the alternate stack cannot be set, and std::invalid_argument
    // for a record path longer than the handler's buffer.
    static void install(const std::filesystem::path& dataFolder, std::string_view applicationVersion);
    // The same with this build's version (BuildIdentity), as the program installs it.
    static void install(const std::filesystem::path& dataFolder);
    static bool isInstalled();
};

} // namespace velmora
