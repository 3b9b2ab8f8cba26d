#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace velmora {

// A file-system operation that failed. `errorCode` is the errno of the failing
// call (0 where the refusal is ours, such as a file that is too large).
class FileError : public std::runtime_error {
public:
    enum class Reason {
        io,             // a system call failed; see errorCode
        notRegularFile, // a device, pipe, socket or folder where a regular file was expected
        tooLarge,       // above the caller's size cap
        symlink,        // a symbolic link where links are not followed
        notDirectory,   // a file where a folder was expected
        foreignOwner,   // a folder that belongs to another user
        invalidName,    // a name that would leave its folder
    };

    FileError(Reason reason, std::string operation, std::filesystem::path path, int errorCode = 0);

    Reason reason() const { return reason_; }
    int errorCode() const { return errorCode_; }
    const std::string& operation() const { return operation_; }
    const std::filesystem::path& path() const { return path_; }

private:
    Reason reason_;
    std::string operation_;
    std::filesystem::path path_;
    int errorCode_;
};

} // namespace velmora
