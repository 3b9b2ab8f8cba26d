/*
 * Gives a test a folder of its own whose lifetime is that of the object; copying is disabled
 * because two owners would remove the same folder.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace velmora::testing {

// A private folder made with mkdtemp under $TMPDIR (or /tmp), removed with its contents.
class TemporaryFolder {
public:
    TemporaryFolder() {
        const char* base = std::getenv("TMPDIR");
        // A relative or empty TMPDIR falls back to /tmp. mkdtemp writes the final name over the X
        // characters, so the pattern must be a writable string.
        std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/velmora-data-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        // A test may have taken away the owner's rights, which would stop the removal. Errors are
        // ignored because a destructor must not throw.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace velmora::testing
