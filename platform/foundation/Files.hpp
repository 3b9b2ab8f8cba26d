#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/FileError.hpp"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace velmora::Files {

enum class FollowSymlinks { no, yes };

// Replaces `path` with `bytes` so that readers see either the old or the new
// contents, never a part: the bytes go to a fresh temporary file in the same
// folder (created exclusively under a random name), are flushed, and the file
// is renamed over the target; the folder is flushed last. The file gets
// exactly `mode`. On failure the temporary file is removed and FileError thrown.
void atomicWrite(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, mode_t mode = 0600);
void atomicWrite(const std::filesystem::path& path, std::string_view text, mode_t mode = 0600);

// The two halves of an atomic write, for callers whose temporary file has a
// fixed name. writeDurably creates or truncates `path` (never through a
// symbolic link), writes the bytes, sets exactly `mode` and flushes the file;
// replaceDurably renames `from` over `to` in one step and flushes the folder.
void writeDurably(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, mode_t mode);
void replaceDurably(const std::filesystem::path& from, const std::filesystem::path& to);

// Reads a whole regular file of at most `maxBytes` bytes. Devices, pipes,
// sockets and folders are refused without blocking; with FollowSymlinks::no a
// symbolic link at `path` itself is refused too.
Bytes readFile(const std::filesystem::path& path, std::uint64_t maxBytes,
               FollowSymlinks follow = FollowSymlinks::no);
// The same, with nothing at `path` an ordinary answer (nullopt) rather than an
// error: for files that are made later, once there is something to keep. Every
// other failure (a folder or a link there, too large, unreadable) still throws.
std::optional<Bytes> readFileIfPresent(const std::filesystem::path& path, std::uint64_t maxBytes,
                                       FollowSymlinks follow = FollowSymlinks::no);

// A regular file opened for reading a stretch at a time, for a file too large to hold
// whole: refused as readFile refuses (a device, pipe, socket or folder; above `maxBytes`;
// with FollowSymlinks::no a symbolic link at `path`). Its size is taken when it is opened.
class PieceReader {
public:
    PieceReader(const std::filesystem::path& path, std::uint64_t maxBytes, FollowSymlinks follow = FollowSymlinks::no);
    ~PieceReader();
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    std::uint64_t size() const { return size_; }
    // Hands the bytes from `offset` on, `length` of them, to `sink` in order, at most
    // `pieceSize` at a time, through one buffer of that size. Throws FileError when a read
    // fails or the file ends before them.
    void read(std::uint64_t offset, std::uint64_t length, std::size_t pieceSize,
              const std::function<void(std::span<const std::uint8_t>)>& sink) const;

private:
    int fd_ = -1;
    std::filesystem::path path_;
    std::uint64_t size_ = 0;
};

// Makes `path` a folder only the current user can enter: missing folders
// (parents included) are created 0700; an existing one must be a real folder
// (not a symbolic link) owned by the current user, and its mode is set to 0700.
void ensurePrivateDirectory(const std::filesystem::path& path);

// A single file-name component: not empty, not "." or "..", no "/" or NUL.
bool isPlainName(std::string_view name);

// $XDG_RUNTIME_DIR when it is set, absolute, a real folder owned by us and
// closed to others; otherwise nullopt.
std::optional<std::filesystem::path> usableRuntimeDirectory();

// A private folder for scratch files of one purpose ("export", "import", ...):
// "$XDG_RUNTIME_DIR/velmora/<purpose>" when the runtime folder is set, absolute,
// owned by us and closed to others; otherwise "<dataFolder>/Scratch/<purpose>".
// Never a shared temporary folder. `purpose` must be a plain file name.
std::filesystem::path privateScratchDirectory(std::string_view purpose, const std::filesystem::path& dataFolder);

void setPermissions(const std::filesystem::path& path, mode_t mode);

// Whether something may still be at `path`: true when it exists and when that
// cannot be checked, so a removal is never reported done on a guess.
bool mayExist(const std::filesystem::path& path);

// Size of a regular file, following symbolic links.
std::uint64_t fileSize(const std::filesystem::path& path);

// Removes a file, link or empty folder; true when something was removed.
bool removeIfExists(const std::filesystem::path& path);

} // namespace velmora::Files
