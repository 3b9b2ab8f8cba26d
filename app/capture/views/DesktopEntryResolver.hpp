#pragma once

#include "app/capture/ActiveApplication.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Turns a window's process and WM_CLASS into an application identity: the
// desktop-entry id when one can be resolved, else the lower-cased WM_CLASS.
//
// In order: the desktop file the process was launched from (GIO's
// GIO_LAUNCHED_DESKTOP_FILE, only when its _PID names this very process, so a
// program started from a launched terminal is not taken for the terminal), a
// Flatpak's FLATPAK_ID, an entry whose StartupWMClass equals the class or
// instance, an entry whose id equals either of them ignoring case.
class DesktopEntryResolver {
public:
    struct Entry {
        std::string id;
        std::string name;
        std::optional<std::string> startupWMClass;
        // The entry's Icon key: a theme icon name or an absolute file path.
        std::optional<std::string> icon;
    };
    using EnvironmentReader = std::function<std::map<std::string, std::string>(int pid)>;

    // Entries are read once from the folders, earlier folders winning.
    DesktopEntryResolver(std::vector<std::filesystem::path> applicationFolders, EnvironmentReader environment);

    // The folders of $XDG_DATA_HOME and $XDG_DATA_DIRS, and /proc for environments.
    static DesktopEntryResolver forThisSession();
    // A process's environment from /proc (a few hundred KiB at most; empty when unreadable).
    static std::map<std::string, std::string> processEnvironment(int pid);

    ActiveApplication resolve(std::optional<int> pid, std::string_view wmInstance, std::string_view wmClass) const;

    const std::vector<Entry>& entries() const { return entries_; }

private:
    const Entry* entryWithId(std::string_view id, bool ignoringCase) const;

    std::vector<Entry> entries_;
    EnvironmentReader environment_;
};

} // namespace velmora
