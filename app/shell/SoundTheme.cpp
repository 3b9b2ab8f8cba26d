/*
 * Turns a feedback sound's name into a program and argument that can play it. themeName maps the
 * sound to its name in the theme, dataDirectories lists where themes may live, findFile picks the
 * first match there, and player chooses a program for that file. Each step but the directory list
 * can come up empty, which ends the search. No state is kept: the environment and the lookup of
 * installed programs are arguments.
 */
#include "app/shell/SoundTheme.hpp"

#include <sstream>

namespace velmora {

std::optional<std::string> SoundTheme::themeName(const std::string& feedbackSound) {
    if (feedbackSound == "Tink") return "complete";
    if (feedbackSound == "Basso") return "dialog-error";
    return std::nullopt;
}

std::vector<std::filesystem::path> SoundTheme::dataDirectories(const std::map<std::string, std::string>& environment) {
    const auto get = [&](const char* name) -> std::string {
        const auto found = environment.find(name);
        return found == environment.end() ? std::string() : found->second;
    };
    std::vector<std::filesystem::path> directories;
    // A relative XDG_DATA_HOME counts as unset, so HOME is still tried; with neither absolute,
    // only system directories are listed.
    if (const auto home = get("XDG_DATA_HOME"); !home.empty() && home.front() == '/') {
        directories.emplace_back(home);
    } else if (const auto user = get("HOME"); !user.empty() && user.front() == '/') {
        directories.push_back(std::filesystem::path(user) / ".local/share");
    }
    std::string system = get("XDG_DATA_DIRS");
    if (system.empty()) system = "/usr/local/share:/usr/share";
    std::stringstream stream(system);
    for (std::string entry; std::getline(stream, entry, ':');) {
        // Relative entries are ignored, as the base directory rules say.
        if (!entry.empty() && entry.front() == '/') directories.emplace_back(entry);
    }
    return directories;
}

std::optional<std::filesystem::path> SoundTheme::findFile(const std::string& name,
                                                          const std::vector<std::filesystem::path>& dataDirectories,
                                                          const std::string& theme) {
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    std::vector<std::string> themes{theme};
    if (theme != "freedesktop") themes.emplace_back("freedesktop");
    // The theme is the outer loop, so a match for the user's theme in the last directory beats a
    // "freedesktop" match in the first.
    for (const auto& themeName : themes) {
        if (themeName.empty() || themeName.find('/') != std::string::npos) continue;
        for (const auto& directory : dataDirectories) {
            for (const char* extension : {".oga", ".ogg", ".wav"}) {
                const auto file = directory / "sounds" / themeName / "stereo" / (name + extension);
                std::error_code error;
                // With the error_code overload a missing file does not throw; its type is simply
                // not regular, and the search goes on.
                if (std::filesystem::symlink_status(file, error).type() == std::filesystem::file_type::regular) {
                    return file;
                }
            }
        }
    }
    return std::nullopt;
}

std::optional<SoundTheme::Player> SoundTheme::player(
    const std::filesystem::path& file, const std::function<std::optional<std::string>(const std::string&)>& installed) {
    // The comparison is case-sensitive: "bell.WAV" is not offered to aplay.
    const bool wav = file.extension() == ".wav";
    for (const char* program : {"paplay", "pw-play", "aplay"}) {
        if (std::string(program) == "aplay" && !wav) continue;
        if (const auto path = installed(program)) return Player{*path, {file.string()}};
    }
    return std::nullopt;
}

} // namespace velmora
