#pragma once

#include "app/shell/launch/LaunchAtLoginManaging.hpp"
#include "platform/foundation/Logger.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace velmora {

// Launch at login as an XDG autostart entry: the file "velmora.desktop" in
// "$XDG_CONFIG_HOME/autostart" ("~/.config/autostart" when XDG_CONFIG_HOME is
// unset or not absolute). The entry is ours when it carries the key
// "X-Velmora-LaunchAtLogin=true"; an entry of the same name without it
// belongs to the user or the system and is never changed or removed.
class LaunchAtLoginService final : public LaunchAtLoginManaging {
public:
    // enabled: our entry exists and is not switched off (Hidden=true or
    // X-GNOME-Autostart-enabled=false); notFound: the program's own location is
    // unknown. A desktop session asks for no approval, so requiresApproval
    // never occurs here.
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    static constexpr const char* entryFileName = "velmora.desktop";
    static constexpr const char* ownershipMarker = "X-Velmora-LaunchAtLogin=true";

    // `executable` is the absolute path the entry starts; empty when unknown.
    LaunchAtLoginService(std::filesystem::path autostartFolder, std::filesystem::path executable);

    // The process's service: the autostart folder of this user and this program's path.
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

    Status status() const;
    bool isEnabled() const override { return status() == Status::enabled; }
    bool requiresApproval() const override { return status() == Status::requiresApproval; }
    // Writes our entry (atomically) unless it is already enabled. Throws
    // LaunchAtLoginError, or FileError when the file cannot be written.
    void enable() override;
    // Removes our entry when it is there; anything else is left alone. Throws
    // FileError when the file cannot be removed.
    void disable() override;
    // There is no system settings page for login items here; says so in the log.
    void openSystemSettingsLoginItems() override;

    const std::filesystem::path& entryPath() const { return entryPath_; }

private:
    // Whether the file at entryPath_ is ours, and whether it is switched on.
    struct EntryState {
        bool ours = false;
        bool switchedOn = false;
    };
    std::optional<EntryState> readEntry() const;

    std::filesystem::path folder_;
    std::filesystem::path entryPath_;
    std::filesystem::path executable_;
    Logger logger_{"LaunchAtLoginService"};
};

} // namespace velmora
