/*
 * Runs a real sway or weston without a screen, in a folder of its own, for tests that need a
 * Wayland display. The constructor prepares files, arguments and environment, forks, then sleeps
 * on file events and on the child's exit until the compositor is usable or the start has failed.
 * Clients get their variables from environment(), which points to a separate runtime folder with a
 * link to the socket. running() also reaps the child, so both the start loop and stop() go through
 * it, and stop() ends the whole process group.
 */
#include "tests/support/HeadlessCompositor.hpp"

#include "tests/support/FileWatch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// The socket name weston is told to use; sway picks its own in its empty runtime folder.
const std::string westonSocketName = "wayland-1";

// Empty entries are skipped: in "/usr/bin::/bin" the second search starts at 9, finds the colon at
// 9 and moves on to 10. For the last entry, min() turns "not found" into the length, which puts
// the next start past the end and finishes the loop.
std::optional<fs::path> programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const auto end = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

std::string kindName(CompositorKind kind) { return kind == CompositorKind::sway ? "sway" : "weston"; }

// Sway will not run as root, so a root caller starts it as another user; weston keeps the caller's
// identity.
bool runsAsNobody(CompositorKind kind) { return kind == CompositorKind::sway && ::geteuid() == 0; }

// Reads errno, so it has to follow the failed system call directly.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

void makeFolder(const fs::path& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) != 0) fail("cannot make " + path.string());
    // The umask cuts the mode given to mkdir: with 077, a wanted 0711 would come out as 0700.
    // chmod sets it exactly.
    if (::chmod(path.c_str(), mode) != 0) fail("cannot set the mode of " + path.string());
}

// The first Wayland socket (wayland-N, not its lock) in `folder`, or empty.
fs::path waylandSocketIn(const fs::path& folder) {
    std::error_code error;
    // With the error code, a folder that cannot be read gives no entries and so an empty path, not
    // an exception.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const auto name = entry.path().filename().string();
        if (name.rfind("wayland-", 0) == 0 && entry.is_socket(error)) return entry.path();
    }
    return {};
}

// Root reaches nobody's runtime folder whatever its mode; nobody must be able to search every
// folder down to it.
void letNobodyReach(const fs::path& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) fail("cannot read " + folder.string());
    // Adds only the search bit for others: 0700 becomes 0701, which lets nobody pass through but
    // not list. The folders above are merely checked, never changed.
    if (::chmod(folder.c_str(), (status.st_mode & 07777) | S_IXOTH) != 0) fail("cannot open " + folder.string());
    for (auto above = fs::absolute(folder).parent_path(); !above.empty(); above = above.parent_path()) {
        if (::stat(above.c_str(), &status) == 0 && (status.st_mode & S_IXOTH) == 0) {
            throw std::runtime_error("sway runs as nobody here, and nobody cannot pass " + above.string() +
                                     ": set TMPDIR to a folder others can search");
        }
        // The parent of the root is the root itself, so without this the loop would not end.
        if (above == above.root_path()) break;
    }
}

void writeFile(const fs::path& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    // Gives the announce script its execute bits, which a new file lacks. It also fails when the
    // file could not be made at all.
    if (::chmod(path.c_str(), mode) != 0) fail("cannot write " + path.string());
}

} // namespace

// Nothing means that the constructor may go on. The checks for setpriv and the user nobody apply
// only to sway under root.
std::optional<std::string> HeadlessCompositor::unavailableReason(CompositorKind kind) {
    const auto name = kindName(kind);
    if (!programOnPath(name)) return name + " is not installed (scripts/setup installs it)";
    if (runsAsNobody(kind) && !programOnPath("setpriv")) return "sway refuses root, and setpriv is not installed";
    if (runsAsNobody(kind) && ::getpwnam("nobody") == nullptr) return "sway refuses root, and there is no user nobody";
    return std::nullopt;
}

HeadlessCompositor::HeadlessCompositor(CompositorKind kind, const fs::path& folder, HeadlessCompositorOptions options)
    : kind_(kind) {
    if (auto why = unavailableReason(kind)) throw std::runtime_error(*why);
    const auto name = kindName(kind);
    folder_ = folder / name;
    // Several compositors can share one parent folder: sway, then sway-2, then sway-3.
    for (int n = 2; fs::exists(folder_); ++n) folder_ = folder / (name + "-" + std::to_string(n));
    const bool asNobody = runsAsNobody(kind);
    if (asNobody) letNobodyReach(folder);
    // Under root the folder stays root's, but nobody must pass through it to reach the config, the
    // script and the runtime folder.
    makeFolder(folder_, asNobody ? 0711 : 0700);
    const fs::path runtime = folder_ / "runtime";
    makeFolder(runtime, 0700);
    std::vector<std::string> arguments;
    std::map<std::string, std::string> variables = {{"XDG_RUNTIME_DIR", runtime.string()}, {"HOME", folder_.string()}};
    const fs::path ready = runtime / "ready";
    if (kind == CompositorKind::sway) {
        // Run once the compositor is up: says so in a file, with the X display sway gives its
        // children when XWayland is on.
        const fs::path announce = folder_ / "announce-ready";
        // The script writes to a .part file and then renames it, so the ready file appears only
        // with its full text. Otherwise the wait could end while the X display's name was still
        // missing.
        writeFile(announce,
                  "#!/bin/sh\nprintf '%s' \"${DISPLAY:-}\" > '" + ready.string() + ".part' && mv '" + ready.string() +
                      ".part' '" + ready.string() + "'\n",
                  0755);
        const fs::path config = folder_ / "sway.conf";
        writeFile(config,
                  "output HEADLESS-1 resolution 1600x1000\n" +
                      std::string(options.xwayland ? "" : "xwayland disable\n") + "exec " + announce.string() + "\n",
                  0644);
        if (asNobody) {
            // Not null: unavailableReason() has already looked the user up.
            const passwd* nobody = ::getpwnam("nobody");
            if (::chown(runtime.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) fail("cannot give nobody its folder");
            // setpriv changes identity and then becomes sway in the same process, so the forked
            // pid is sway's own. Root's supplementary groups are dropped as well.
            arguments = {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                         "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
        }
        arguments.insert(arguments.end(), {"sway", "-c", config.string()});
        // One virtual output, no input devices required, and drawing in software, so neither a
        // screen nor a GPU is needed.
        variables.insert({{"WLR_BACKENDS", "headless"},
                          {"WLR_HEADLESS_OUTPUTS", "1"},
                          {"WLR_LIBINPUT_NO_DEVICES", "1"},
                          {"WLR_RENDERER", "pixman"}});
    } else {
        arguments = {"weston",
                     "--backend=headless-backend.so",
                     "--socket=" + westonSocketName,
                     "--width=1600",
                     "--height=1000",
                     "--idle-time=0",
                     "--no-config"};
        if (options.screenshots) arguments.push_back("--debug");
    }

    std::vector<std::string> environmentText;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto variable = text.substr(0, text.find('='));
        // Names set above are left out so that none occurs twice. The display and socket names
        // would tie the compositor or its children to the caller's own desktop session.
        if (variables.count(variable) || variable == "DISPLAY" || variable == "WAYLAND_DISPLAY" ||
            variable == "WAYLAND_SOCKET" || variable == "SWAYSOCK" || variable == "I3SOCK")
            continue;
        environmentText.push_back(text);
    }
    for (const auto& [variable, value] : variables) environmentText.push_back(variable + "=" + value);

    logFile_ = folder_ / "compositor.log";
    // Opened before the fork, with the caller's rights: sway running as nobody can write through
    // the inherited descriptor, though it could not open this 0600 file itself.
    const int logFd = ::open(logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (logFd < 0) fail("cannot make " + logFile_.string());
    // These point into the strings above, which must stay unchanged until the exec.
    std::vector<char*> argv, envp;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto& text : environmentText) envp.push_back(text.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) fail("cannot start " + name);
    if (pid_ == 0) {
        // A process group of its own, so that stopping it stops what it started.
        ::setsid();
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(logFd, STDOUT_FILENO);
        ::dup2(logFd, STDERR_FILENO);
        ::execvpe(argv[0], argv.data(), envp.data());
        // Reached only when the exec failed. _exit skips the exit handlers and buffered output
        // copied from the parent.
        _exit(127);
    }
    ::close(logFd);
    // Becomes readable when the process ends, so poll can wait for an exit and a file event
    // together.
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));

    // Until the compositor says it is up (sway) or its socket is there (weston), it exits, or the
    // start limit has passed.
    const auto isUp = [&] {
        return kind == CompositorKind::sway ? fs::exists(ready) : !waylandSocketIn(runtime).empty();
    };
    // The watch is set before the first check. The other way round, a file made between the two
    // would raise no event, and the loop could sleep until the limit.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch >= 0) ::inotify_add_watch(watch, runtime.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
    const auto deadline = std::chrono::steady_clock::now() + options.startLimit;
    bool up = isUp();
    while (!up && running()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // poll ignores a negative descriptor, so a missing watch or pidfd takes away that wake-up
        // without failing the call.
        pollfd events[2] = {{watch, POLLIN, 0}, {pidFd_, POLLIN, 0}};
        if (::poll(events, 2, static_cast<int>(left.count())) > 0 && (events[0].revents & POLLIN) != 0) {
            char drained[4096];
            // Empties the queue; events left in it would make the next poll return at once.
            while (::read(watch, drained, sizeof drained) > 0) {
            }
        }
        up = isUp();
    }
    if (watch >= 0) ::close(watch);
    socket_ = waylandSocketIn(runtime);
    if (!up || socket_.empty()) {
        // Asked before stop(), after which running() is false in either case. The explicit stop()
        // is needed because a constructor that throws gets no destructor call.
        const bool exited = !running();
        stop();
        throw std::runtime_error(name + (exited ? " exited as it started" : " did not start in time") + "; its log:\n" +
                                 log());
    }
    // Empty when XWayland is off, and environment() then gives no DISPLAY.
    if (kind == CompositorKind::sway) xDisplay_ = fileTextOf(ready);

    // The clients' runtime folder is the caller's own (programs check that it is), and holds the
    // compositor's socket under its name.
    clientRuntime_ = folder_ / "client-runtime";
    makeFolder(clientRuntime_, 0700);
    if (::symlink(socket_.c_str(), (clientRuntime_ / socket_.filename()).c_str()) != 0) {
        // Saved first, since the calls in stop() can overwrite errno.
        const std::string why = std::strerror(errno);
        stop();
        throw std::runtime_error("cannot link the compositor's socket: " + why);
    }
}

HeadlessCompositor::~HeadlessCompositor() { stop(); }

// Holds only the variables that differ for a client, to be laid over an environment the caller
// chooses.
std::map<std::string, std::string> HeadlessCompositor::environment() const {
    std::map<std::string, std::string> variables = {{"WAYLAND_DISPLAY", socket_.filename().string()},
                                                    {"XDG_RUNTIME_DIR", clientRuntime_.string()}};
    if (!xDisplay_.empty()) variables["DISPLAY"] = xDisplay_;
    return variables;
}

std::string HeadlessCompositor::log() const { return fileTextOf(logFile_); }

// Once waitpid has reaped the child, its number may go to another process, so exited_ keeps it
// from being asked about again.
bool HeadlessCompositor::running() {
    if (exited_ || pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) exited_ = true;
    return !exited_;
}

void HeadlessCompositor::stop() {
    // Makes a repeated call harmless, such as the destructor's after an explicit stop.
    if (pid_ <= 0) return;
    const auto waitForExit = [&](std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (running()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Without a pidfd there is nothing to sleep on, so the wait ends at once and stop()
            // moves on to SIGKILL.
            if (left.count() <= 0 || pidFd_ < 0) return;
            pollfd exited{pidFd_, POLLIN, 0};
            ::poll(&exited, 1, static_cast<int>(left.count()));
        }
    };
    // The negative pid addresses the group that setsid made in the child. SIGTERM gets up to 5 s,
    // then SIGKILL up to 5 more.
    if (running()) {
        ::kill(-pid_, SIGTERM);
        waitForExit(std::chrono::seconds(5));
    }
    if (running()) {
        ::kill(-pid_, SIGKILL);
        waitForExit(std::chrono::seconds(5));
    }
    // What it started and left behind (XWayland, weston's helpers) goes with it.
    ::kill(-pid_, SIGKILL);
    if (pidFd_ >= 0) ::close(pidFd_);
    pidFd_ = -1;
    // From here running() is false and a further stop() does nothing, so the old group is not
    // signalled again.
    pid_ = -1;
}

} // namespace velmora::testing
