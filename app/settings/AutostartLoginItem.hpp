#pragma once

#include "platform/foundation/Logger.hpp"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

// Where the login item stands. This desktop has no approval step, so `requiresApproval` is never
// reported by the autostart service; it is kept so the settings model's rules stay whole.
enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

// A refused registration or removal of the login item; what() is the user-facing description.
class LoginItemRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Starting the application when the user logs in.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;

    virtual LoginItemStatus status() const = 0;
    // Registers the login item unless it is `enabled` already. Throws LoginItemRefusal.
    virtual void enable() = 0;
    // Removes it when it is `enabled` or `requiresApproval`; nothing in the other states.
    // Throws LoginItemRefusal.
    virtual void disable() = 0;
};

// The login item of an XDG desktop: the autostart entry "velmora.desktop" in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart when the variable is unset, empty or relative).
// The entry is ours when it carries "X-Velmora-LaunchAtLogin=true" (the mark the shell's autostart
// code uses too); an entry of that name without it belongs to the user or the system and is never
// replaced or removed (enabling then refuses and says so). Our entry switched off by the desktop's
// startup-applications tool (Hidden=true, or GNOME's X-GNOME-Autostart-enabled=false) is not
// enabled, and enabling writes it afresh. The entry is replaced atomically
// (a temporary file in the same folder, flushed, renamed over it); disabling deletes it.
class AutostartLoginItem final : public LoginItemService {
public:
    static constexpr const char* entryFileName = "velmora.desktop";

    // `program` is the executable the entry starts.
    AutostartLoginItem(std::filesystem::path autostartFolder, std::filesystem::path program);

    // The folder from the environment and the running program (/proc/self/exe).
    static AutostartLoginItem forCurrentUser();
    // $XDG_CONFIG_HOME/autostart, or $HOME/.config/autostart; none when neither gives an absolute path.
    static std::optional<std::filesystem::path> autostartFolderFromEnvironment();

    LoginItemStatus status() const override;
    void enable() override;
    void disable() override;

    std::filesystem::path entryPath() const { return folder_ / entryFileName; }

    // The whole desktop entry that starts `program`.
    static std::string entryText(const std::filesystem::path& program);
    // `argument` as one Exec argument: double-quoted with '"', '`', '$' and '\' escaped by a
    // backslash and '%' doubled (the field codes), then every '\' doubled again for the string
    // escaping that readers undo first (a literal backslash is written as four). Throws LoginItemRefusal for control characters, which an entry cannot hold.
    static std::string quotedExecArgument(const std::string& argument);
    // What an entry's [Desktop Entry] group says: whether it carries our mark, and whether the
    // desktop switched it off (Hidden=true, or GNOME's X-GNOME-Autostart-enabled=false).
    struct EntryState {
        bool ours = false;
        bool switchedOff = false;
        bool operator==(const EntryState&) const = default;
    };
    static EntryState inspect(const std::string& entry);

private:
    // None when there is no entry; an entry that cannot be read counts as not ours.
    std::optional<EntryState> readEntry() const;

    std::filesystem::path folder_;
    std::filesystem::path program_;
    Logger logger_{"AutostartLoginItem"};
};

} // namespace velmora
