/*
 * Switches launch at login by writing or deleting one desktop entry in the user's autostart
 * folder. The file is the only state: status(), enable() and disable() read it anew each time,
 * through readEntry() and inspect(). A marker key in the entry tells the app's own file from a
 * foreign one, and a foreign or unreadable file is neither replaced nor removed. Failures to
 * switch reach the caller as LoginItemRefusal with a readable text.
 */
#include "app/settings/AutostartLoginItem.hpp"

#include "platform/foundation/FileError.hpp"
#include "platform/foundation/Files.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace velmora {

namespace {

// An autostart entry is a few lines; anything bigger is not ours to parse.
constexpr std::uint64_t maxAutostartEntryBytes = 64 * 1024;

std::string trimmedAutostartLine(std::string_view line) {
    // Carriage returns count as space, so an entry with CRLF line ends parses the same.
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
    while (!line.empty() && isSpace(line.back())) line.remove_suffix(1);
    return std::string(line);
}

std::string describeFileFailure(const FileError& error) {
    // A zero code means there is no system error to describe, so the exception's own text is used.
    if (error.errorCode() != 0) return std::strerror(error.errorCode());
    return error.what();
}

} // namespace

AutostartLoginItem::AutostartLoginItem(std::filesystem::path autostartFolder, std::filesystem::path program)
    : folder_(std::move(autostartFolder)), program_(std::move(program)) {}

std::optional<std::filesystem::path> AutostartLoginItem::autostartFolderFromEnvironment() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        std::filesystem::path path(config);
        // A relative XDG_CONFIG_HOME is treated like an unset one, and HOME is tried next.
        if (path.is_absolute()) return path / "autostart";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        std::filesystem::path path(home);
        if (path.is_absolute()) return path / ".config" / "autostart";
    }
    return std::nullopt;
}

AutostartLoginItem AutostartLoginItem::forCurrentUser() {
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    // An empty folder or program makes enable() refuse with a description; status() reads nothing.
    return AutostartLoginItem(autostartFolderFromEnvironment().value_or(std::filesystem::path()),
                                error ? std::filesystem::path() : program);
}

// Escapes in two passes, because a reader undoes them in the reverse order. For /opt/a$b the first
// pass gives "/opt/a\$b" and the second doubles the backslash, giving "/opt/a\\$b". A backslash in
// the path itself thus ends up as four. Swapping the passes would leave the quoting backslashes
// unescaped.
std::string AutostartLoginItem::quotedExecArgument(const std::string& argument) {
    // The quoting rule first: '"', '`', '$' and '\' get a backslash inside the double quotes.
    std::string quoted = "\"";
    for (char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        // A newline, for one, would end the Exec line and let the rest of the path be read as
        // further keys.
        if (byte < 0x20 || byte == 0x7f) {
            throw LoginItemRefusal("The program's path holds a control character, which an autostart entry cannot hold.");
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // A lone percent sign starts a field code in an Exec value, so a literal one is doubled.
        quoted += c == '%' ? std::string("%%") : std::string(1, c);
    }
    quoted += '"';
    // Then the string escaping of the value, which readers undo before they unquote.
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string AutostartLoginItem::entryText(const std::filesystem::path& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Velmora\n"
           "Comment=Clipboard history\n"
           "Exec=" +
           quotedExecArgument(program.string()) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n"
           "X-Velmora-LaunchAtLogin=true\n";
}

// Collects two independent flags from the [Desktop Entry] group; keys in other groups are ignored.
// A flag once set stays set, so "Hidden=true" switches the entry off even if a later line says
// "Hidden=false". Values are compared exactly, so "True" does not count.
AutostartLoginItem::EntryState AutostartLoginItem::inspect(const std::string& entry) {
    EntryState state;
    bool inMainGroup = false;
    std::string_view rest = entry;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = trimmedAutostartLine(rest.substr(0, end));
        // The last line may lack a newline; `rest` is then emptied, which ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const auto key = trimmedAutostartLine(std::string_view(line).substr(0, equals));
        const auto value = trimmedAutostartLine(std::string_view(line).substr(equals + 1));
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            state.switchedOff = true;
        }
        if (key == "X-Velmora-LaunchAtLogin" && value == "true") state.ours = true;
    }
    return state;
}

// Has three outcomes: none when there is no folder or entry, the parsed flags when the file can be
// read, and a state with neither flag set when reading fails. Callers take that last one for a
// foreign entry.
std::optional<AutostartLoginItem::EntryState> AutostartLoginItem::readEntry() const {
    if (folder_.empty()) return std::nullopt;
    const auto path = entryPath();
    std::error_code error;
    // The link itself is tested, not its target, so a dangling link counts as an existing entry.
    // Reading it then fails, and it is left alone.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return std::nullopt;
    try {
        const auto bytes = Files::readFile(path, maxAutostartEntryBytes, Files::FollowSymlinks::yes);
        return inspect(std::string(bytes.begin(), bytes.end()));
    } catch (const FileError& failure) {
        // Something we cannot read is not ours to replace or remove.
        logger_.error("The autostart entry could not be read ({}); it is left as it is and launch at login is off",
                      {pub(describeFileFailure(failure))});
        return EntryState{};
    }
}

LoginItemStatus AutostartLoginItem::status() const {
    const auto entry = readEntry();
    return entry && entry->ours && !entry->switchedOff ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
}

void AutostartLoginItem::enable() {
    const auto entry = readEntry();
    // An entry of ours that is already on is not rewritten. One that is ours but switched off
    // passes both checks and is replaced with fresh text below.
    if (entry && entry->ours && !entry->switchedOff) return;
    if (entry && !entry->ours) {
        throw LoginItemRefusal("Another autostart entry named velmora.desktop already exists in " + folder_.string() +
                               "; Velmora left it unchanged.");
    }
    // readEntry() returns none for an empty folder, so this case gets past the checks above and
    // has to be caught before a path is created.
    if (folder_.empty()) {
        throw LoginItemRefusal("No autostart folder: neither XDG_CONFIG_HOME nor HOME names an absolute folder.");
    }
    if (program_.empty()) throw LoginItemRefusal("The running program's path could not be found.");
    const auto text = entryText(program_);
    std::error_code error;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(folder_, error);
    if (error) {
        throw LoginItemRefusal("The autostart folder " + folder_.string() + " could not be created: " +
                                 error.message() + ".");
    }
    try {
        Files::atomicWrite(entryPath(), text, 0644);
    } catch (const FileError& failure) {
        throw LoginItemRefusal("The autostart entry could not be written in " + folder_.string() + ": " +
                                 describeFileFailure(failure) + ".");
    }
    logger_.info("Successfully enabled launch at login");
}

void AutostartLoginItem::disable() {
    const auto current = status();
    // An entry that is foreign, unreadable or already switched off does not count as enabled, so
    // it stays on disk and the call ends without an error.
    if (current != LoginItemStatus::enabled && current != LoginItemStatus::requiresApproval) return;
    std::error_code error;
    // If the file vanished since the status check, remove() reports no error and the call still
    // succeeds.
    std::filesystem::remove(entryPath(), error);
    if (error) {
        throw LoginItemRefusal("The autostart entry in " + folder_.string() + " could not be removed: " +
                                 error.message() + ".");
    }
    logger_.info("Successfully disabled launch at login");
}

} // namespace velmora
