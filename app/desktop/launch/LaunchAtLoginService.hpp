#pragma once

#include "app/desktop/launch/LaunchAtLoginManaging.hpp"
#include "platform/foundation/Logger.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Launch at login as an XDG autostart entry: the file "velmora.desktop" in
// "$XDG_CONFIG_HOME/autostart" ("~/.config/autostart" when XDG_CONFIG_HOME is
// unset or not absolute). The entry is ours when it carries the key
// "X-Velmora-LaunchAtLogin=true"; an entry of the same name without it
// belongs to the user or the system and is never changed or removed.
//
// status(): enabled when our entry exists and is not switched off (Hidden=true,
// or GNOME's X-GNOME-Autostart-enabled=false, as a desktop's
// startup-applications tool leaves it); notFound when the program's own
// location or the autostart folder is unknown. A desktop session asks for no
// approval, so requiresApproval never occurs here.
class LaunchAtLoginService final : public LaunchAtLoginManaging {
public:
    static constexpr const char* entryFileName = "velmora.desktop";
    static constexpr const char* ownershipMarker = "X-Velmora-LaunchAtLogin=true";

    // `executable` is the absolute path the entry starts; empty when unknown.
    LaunchAtLoginService(std::filesystem::path autostartFolder, std::filesystem::path executable);

    // A service for the autostart folder of this user and this program's path
    // (/proc/self/exe), as they are now.
    static LaunchAtLoginService forCurrentUser();
    // The process's service: forCurrentUser() as it was at the first call.
    static LaunchAtLoginService& shared();

    // The autostart folder for the given environment values (null when unset).
    static std::optional<std::filesystem::path> autostartFolder(const char* xdgConfigHome, const char* home);
    // The same for this process's environment (the password database gives the
    // home folder when HOME is unset).
    static std::optional<std::filesystem::path> currentAutostartFolder();

    // The entry's text. Throws LaunchAtLoginError(executableUnsupported) for a
    // relative path or one holding control characters or invalid UTF-8.
    static std::string entryText(const std::filesystem::path& executable);
    // The Exec value for one program path, quoted as desktop entries require
    // (the string escapes applied on top).
    static std::string execValue(const std::filesystem::path& executable);

    // What an entry's [Desktop Entry] group says: whether it carries our mark,
    // and whether the desktop switched it off. Keys may have blanks around "=";
    // comments and other groups are ignored.
    struct EntryState {
        bool ours = false;
        bool switchedOff = false;
        bool operator==(const EntryState&) const = default;
    };
    static EntryState inspect(std::string_view entry);

    Status status() const override;
    // Writes our entry (atomically) unless it is already enabled; our entry
    // switched off by the desktop is written afresh. Throws LaunchAtLoginError,
    // also when the folder or the file cannot be written (its text names the
    // folder and the system's reason).
    void enable() override;
    // Removes our entry when it is there, switched off or not; anything else is
    // left alone. Throws LaunchAtLoginError when the file cannot be removed.
    void disable() override;
    // There is no system settings page for login items here; says so in the log.
    void openSystemSettingsLoginItems() override;

    const std::filesystem::path& entryPath() const { return entryPath_; }

private:
    // None when there is no entry; anything that is not a regular file, or
    // cannot be read, counts as not ours. A link is not followed.
    std::optional<EntryState> readEntry() const;

    std::filesystem::path folder_;
    std::filesystem::path entryPath_;
    std::filesystem::path executable_;
    Logger logger_{"LaunchAtLoginService"};
};

} // namespace velmora
