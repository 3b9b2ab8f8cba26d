/*
 * Remembers, as one line of text in a file, the state a folder was in when it was read. A caller
 * takes now() before its reading and later hands that stamp to record(), which looks at the folder
 * again before it writes. The line is never parsed: recorded() builds the line it expects and
 * compares the two.
 */
#include "platform/foundation/FolderStampRecord.hpp"

#include "platform/foundation/Files.hpp"

#include <sys/stat.h>

#include <sstream>
#include <string_view>

namespace velmora {

namespace {

// Used for writing and for checking, so a change of form here makes existing records stop
// matching.
std::string recordLine(const FolderStamp& stamp, std::span<const std::uint64_t> numbers) {
    std::ostringstream line;
    line << "1 " << stamp.device << ' ' << stamp.inode << ' ' << stamp.modifiedSeconds << ' '
         << stamp.modifiedNanoseconds;
    for (const std::uint64_t number : numbers) line << ' ' << number;
    line << '\n';
    return line.str();
}

} // namespace

std::optional<FolderStamp> FolderStamp::of(const std::filesystem::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    FolderStamp stamp;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.modifiedSeconds = st.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = st.st_mtim.tv_nsec;
    return stamp;
}

FolderStampRecord::FolderStampRecord(std::filesystem::path file, std::filesystem::path folder)
    : file_(std::move(file)), folder_(std::move(folder)) {}

bool FolderStampRecord::recorded(const FolderStamp& stamp, std::span<const std::uint64_t> numbers) const {
    try {
        // A file above 512 bytes makes this throw, which counts as not recorded.
        const auto bytes = Files::readFileIfPresent(file_, 512);
        if (!bytes) return false;
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        return text == recordLine(stamp, numbers);
    } catch (const std::exception&) {
        return false;
    }
}

void FolderStampRecord::record(const FolderStamp& stamp, std::span<const std::uint64_t> numbers,
                               std::chrono::system_clock::time_point at) const noexcept {
    try {
        const std::optional<FolderStamp> after = now();
        // The nanoseconds are dropped, so the time is rounded up by a second: a change at 100.9
        // counts as 101, and `at` must be 106 or later. A modification time in the future is
        // refused too.
        const auto changed = std::chrono::system_clock::time_point(std::chrono::seconds(stamp.modifiedSeconds) +
                                                                   std::chrono::seconds(1));
        if (!after || *after != stamp || changed + settledFor > at) {
            forget();
            return;
        }
        Files::atomicWrite(file_, std::string_view(recordLine(stamp, numbers)));
    } catch (const std::exception&) {
        forget();
    }
}

void FolderStampRecord::forget() const noexcept {
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
}

} // namespace velmora
