#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

// A new file of ours in a private folder, open and held under an exclusive flock.
struct PrivateStagingFile {
    // The folder, opened without following a link; `name` is relative to it.
    int directoryFd = -1;
    int fd = -1;
    // prefix + a random UUID + suffix.
    std::string name;
};

// Opens `folder` (ours, closed to others, not reached through a symbolic link) and creates in it
// a file prefix + UUID + suffix, exclusively (never through a link), mode 0600, close-on-exec,
// with `accessMode` (O_WRONLY or O_RDWR). The flock is taken, then the name is checked to still
// be that file: a sweep that opens and removes a new name before it is locked makes another
// try. Both descriptors are the caller's on return. On failure nothing stays open and
// std::system_error names `what` ("<what> folder", "<what> folder is not private", "<what>").
PrivateStagingFile createPrivateStagingFile(const std::filesystem::path& folder, std::string_view prefix,
                                            std::string_view suffix, int accessMode, const std::string& what);

} // namespace velmora
