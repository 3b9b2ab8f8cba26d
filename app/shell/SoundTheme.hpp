#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The copy-feedback sounds from the desktop's freedesktop sound theme: a
// sound is a file "<data dir>/sounds/<theme>/stereo/<name>.<oga|ogg|wav>",
// looked up in the user's theme, then in "freedesktop". No file: silence.
struct SoundTheme {
    // The theme's name for a feedback sound ("Tink" → "complete", "Basso" → "dialog-error").
    static std::optional<std::string> themeName(const std::string& feedbackSound);
    // $XDG_DATA_HOME (else ~/.local/share), then $XDG_DATA_DIRS (else /usr/local/share:/usr/share).
    static std::vector<std::filesystem::path> dataDirectories(const std::map<std::string, std::string>& environment);
    // The first regular file (links are not followed) for `name`.
    static std::optional<std::filesystem::path> findFile(const std::string& name,
                                                         const std::vector<std::filesystem::path>& dataDirectories,
                                                         const std::string& theme = "freedesktop");

    struct Player {
        std::string program;
        std::vector<std::string> arguments;
    };
    // The first of paplay, pw-play, aplay that `installed` finds and that plays
    // the file's format (aplay plays WAV only); the file is its only argument.
    static std::optional<Player> player(const std::filesystem::path& file,
                                        const std::function<std::optional<std::string>(const std::string&)>& installed);
};

} // namespace velmora
