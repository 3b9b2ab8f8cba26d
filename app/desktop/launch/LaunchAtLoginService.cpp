/*
 * Launch at login is kept as one desktop entry in the user's autostart folder, and the file itself
 * is the state: nothing is cached, so status() reads it anew at each call. The folder and program
 * path are fixed at construction. enable() and disable() first read the entry through readEntry()
 * and inspect(), and touch it only if it is absent or carries the ownership marker. Failures reach
 * the caller as LaunchAtLoginError, except an unreadable entry, which is logged and treated as
 * someone else's.
 */
#include "app/desktop/launch/LaunchAtLoginService.hpp"

#include "platform/foundation/DesktopEntryText.hpp"

#include "app/desktop/launch/LaunchAtLoginError.hpp"
#include "platform/foundation/FileError.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Text.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Autostart entries are a few hundred bytes; anything larger is not ours.
constexpr std::uint64_t maxEntryBytes = 64 * 1024;

std::optional<fs::path> homeFromPasswordDatabase() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 even when the user has no record, so the null result is checked
    // separately.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || *found->pw_dir == '\0') {
        return std::nullopt;
    }
    // pw_dir points into the local buffer; the path copies the text before the buffer goes.
    return fs::path(found->pw_dir);
}

// The system's reason for a failed file operation, to follow a colon in a sentence of our own.
std::string fileFailureReason(const FileError& failure) {
    if (failure.errorCode() != 0) return std::strerror(failure.errorCode());
    std::string text = failure.what();
    // The error sentence adds its own period after the reason, so one here would double it.
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

} // namespace

LaunchAtLoginService::LaunchAtLoginService(fs::path autostartFolder, fs::path executable)
    : folder_(std::move(autostartFolder)),
      entryPath_(folder_.empty() ? fs::path() : folder_ / entryFileName),
      executable_(std::move(executable)) {}

LaunchAtLoginService LaunchAtLoginService::forCurrentUser() {
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error) executable.clear();
    // An empty folder or program makes status() notFound and enable() say which is missing.
    return LaunchAtLoginService(currentAutostartFolder().value_or(fs::path()), std::move(executable));
}

LaunchAtLoginService& LaunchAtLoginService::shared() {
    // Built at the first call, so later changes to the environment variables do not move the
    // folder.
    static LaunchAtLoginService service = forCurrentUser();
    return service;
}

// With "/cfg" the result is "/cfg/autostart"; with "cfg" and home "/home/u" it is
// "/home/u/.config/autostart". Empty variables are passed over like unset ones.
std::optional<fs::path> LaunchAtLoginService::autostartFolder(const char* xdgConfigHome, const char* home) {
    // The XDG base-directory rules ignore a relative XDG_CONFIG_HOME.
    if (xdgConfigHome != nullptr && *xdgConfigHome == '/') return fs::path(xdgConfigHome) / "autostart";
    if (home != nullptr && *home == '/') return fs::path(home) / ".config" / "autostart";
    return std::nullopt;
}

std::optional<fs::path> LaunchAtLoginService::currentAutostartFolder() {
    // The password database is asked only if neither variable holds an absolute path.
    if (auto folder = autostartFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"))) return folder;
    const auto home = homeFromPasswordDatabase();
    if (!home) return std::nullopt;
    return autostartFolder(nullptr, home->c_str());
}

std::string LaunchAtLoginService::execValue(const fs::path& executable) {
    const std::string path = executable.string();
    // An empty path is not absolute, so it is refused here too.
    if (!executable.is_absolute() || !Text::isValidUtf8(path)) {
        throw LaunchAtLoginError(LaunchAtLoginError::Code::executableUnsupported);
    }
    // Exec quoting: the argument in double quotes, with ", `, $ and \ escaped
    // by a backslash and % doubled (it starts field codes).
    std::string quoted = "\"";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // A newline in the path would end the Exec line and start another key. The unsigned cast
        // matters: as signed chars, UTF-8 bytes from 0x80 up would be negative and be refused as
        // control characters.
        if (byte < 0x20 || byte == 0x7F) throw LaunchAtLoginError(LaunchAtLoginError::Code::executableUnsupported);
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The string escapes of the value come on top: every backslash doubles.
    std::string value;
    // For /opt/a$b the first pass gives "/opt/a\$b" and this one "/opt/a\\$b"; a backslash in the
    // path itself ends up as four. The order cannot be swapped, since the backslashes added by the
    // quoting must be doubled as well.
    for (const char c : quoted) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

std::string LaunchAtLoginService::entryText(const fs::path& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Velmora\n"
           "Comment=Clipboard history\n"
           "Exec=" +
           execValue(executable) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n" +
           std::string(ownershipMarker) + "\n";
}

// The two findings are independent: an entry can be ours and still be switched off. The marker key
// tested here must match the ownershipMarker line that entryText() writes, or enable() would
// refuse its own file as foreign.
LaunchAtLoginService::EntryState LaunchAtLoginService::inspect(std::string_view entry) {
    EntryState state;
    DesktopEntryText::forEachMainGroupEntry(std::string(entry), [&state](const std::string& key, const std::string& value) {
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            state.switchedOff = true;
        }
        if (key == "X-Velmora-LaunchAtLogin" && value == "true") state.ours = true;
    });
    return state;
}

// No value means that nothing is there and enable() may create the entry; a default state means
// that something is there which is not ours.
std::optional<LaunchAtLoginService::EntryState> LaunchAtLoginService::readEntry() const {
    if (entryPath_.empty()) return std::nullopt;
    std::error_code error;
    // The link itself is examined, not its target, so even a dangling symlink counts as an
    // existing foreign entry.
    const auto status = fs::symlink_status(entryPath_, error);
    if (error || !fs::exists(status)) return std::nullopt;
    if (!fs::is_regular_file(status)) return EntryState{};

    Bytes bytes;
    try {
        bytes = Files::readFile(entryPath_, maxEntryBytes, Files::FollowSymlinks::no);
    } catch (const FileError& failure) {
        // Something we cannot read is not ours to replace or remove.
        logger_.error("The autostart entry could not be read ({}); it is left as it is and launch at login is off",
                      {pub(fileFailureReason(failure))});
        return EntryState{};
    }
    return inspect(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

LaunchAtLoginService::Status LaunchAtLoginService::status() const {
    if (executable_.empty() || entryPath_.empty()) return Status::notFound;
    const auto entry = readEntry();
    // Our entry with Hidden=true therefore reads as notRegistered, and enable() goes on to rewrite
    // it.
    return entry && entry->ours && !entry->switchedOff ? Status::enabled : Status::notRegistered;
}

void LaunchAtLoginService::enable() {
    if (status() == Status::enabled) return;
    if (entryPath_.empty()) throw LaunchAtLoginError(LaunchAtLoginError::Code::autostartFolderUnknown);
    if (executable_.empty()) throw LaunchAtLoginError(LaunchAtLoginError::Code::executableUnknown);
    if (const auto entry = readEntry(); entry && !entry->ours) {
        throw LaunchAtLoginError(LaunchAtLoginError::Code::foreignEntry, folder_.string());
    }
    // Built before the disk is touched: a path that Exec cannot hold throws here and leaves no new
    // folder behind.
    const std::string text = entryText(executable_);
    std::error_code error;
    fs::create_directories(folder_, error);
    if (error) throw LaunchAtLoginError(LaunchAtLoginError::Code::folderNotCreated, folder_.string(), error.message());
    try {
        Files::atomicWrite(entryPath_, text, 0644);
    } catch (const FileError& failure) {
        throw LaunchAtLoginError(LaunchAtLoginError::Code::entryNotWritten, folder_.string(),
                                 fileFailureReason(failure));
    }
    logger_.info("Successfully enabled launch at login");
}

void LaunchAtLoginService::disable() {
    const auto entry = readEntry();
    // Absent and foreign entries are left alone without an error; one of ours that is switched off
    // is still removed.
    if (!entry || !entry->ours) return;
    std::error_code error;
    // If the file vanished since it was read, remove() reports no error, and the call counts as a
    // success.
    fs::remove(entryPath_, error);
    if (error) throw LaunchAtLoginError(LaunchAtLoginError::Code::entryNotRemoved, folder_.string(), error.message());
    logger_.info("Successfully disabled launch at login");
}

void LaunchAtLoginService::openSystemSettingsLoginItems() {
    logger_.notice("This desktop has no system settings page for login items; launch at login is the autostart "
                   "entry velmora.desktop, switched with the setting in Velmora");
}

} // namespace velmora
