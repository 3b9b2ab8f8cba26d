/*
 * Turns a failed file operation into one sentence for what(), while the exception keeps the parts
 * for code that needs them.
 */
#include "platform/foundation/FileError.hpp"

#include <cstring>

namespace velmora {

namespace {

std::string describe(FileError::Reason reason, const std::string& operation, const std::filesystem::path& path,
                     int errorCode) {
    // `operation` has to read on from "Could not": "read" on /a/b.txt with ENOENT names “b.txt”,
    // without its folder, followed by the system's error text.
    std::string text = "Could not " + operation + " \u201C" + path.filename().string() + "\u201D: ";
    switch (reason) {
    case FileError::Reason::io: text += errorCode != 0 ? std::strerror(errorCode) : "input/output error"; break;
    case FileError::Reason::notRegularFile: text += "it is not a regular file"; break;
    case FileError::Reason::tooLarge: text += "the file is too large"; break;
    case FileError::Reason::symlink: text += "it is a symbolic link"; break;
    case FileError::Reason::notDirectory: text += "it is not a folder"; break;
    case FileError::Reason::foreignOwner: text += "it belongs to another user"; break;
    case FileError::Reason::invalidName: text += "the name is not allowed"; break;
    }
    return text + ".";
}

} // namespace

// The base class is initialised before the members, so describe() sees `operation` and `path`
// before they are moved from.
FileError::FileError(Reason reason, std::string operation, std::filesystem::path path, int errorCode)
    : std::runtime_error(describe(reason, operation, path, errorCode)),
      reason_(reason),
      operation_(std::move(operation)),
      path_(std::move(path)),
      errorCode_(errorCode) {}

} // namespace velmora
