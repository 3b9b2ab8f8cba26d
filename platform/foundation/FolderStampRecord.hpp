#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace velmora {

// How a folder stands: its device, inode and modification time, which any entry made, removed
// or renamed in it moves. Its change time is left out: a check of the folder's mode or of its
// attributes moves that too.
struct FolderStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FolderStamp&) const = default;

    // None when `folder` is not a folder that can be looked at (a link to one is not).
    static std::optional<FolderStamp> of(const std::filesystem::path& folder);
};

// The record, in a file of its own, that a reading of a folder found it as its reader wanted
// it: the folder's stamp taken before the reading, and numbers of the reader's own beside it,
// on one line. A reader that finds the same stamp and numbers recorded has nothing to read the
// folder for. A folder changed in the last few seconds before the record is not recorded: a
// change in the same tick of its clock as the reading would leave its times as they were.
class FolderStampRecord {
public:
    static constexpr std::chrono::seconds settledFor{5};

    FolderStampRecord(std::filesystem::path file, std::filesystem::path folder);

    std::optional<FolderStamp> now() const { return FolderStamp::of(folder_); }
    // Whether the record names exactly `stamp` and `numbers`.
    bool recorded(const FolderStamp& stamp, std::span<const std::uint64_t> numbers = {}) const;
    // Records `stamp`, taken before the folder was read, with `numbers`, when the folder still
    // stands as it names and had not changed for a few seconds before `at`; otherwise takes the
    // record away. Never throws: a record not written only means the folder is read next time.
    void record(const FolderStamp& stamp, std::span<const std::uint64_t> numbers,
                std::chrono::system_clock::time_point at) const noexcept;
    // Takes the record away (the folder is to be read next time).
    void forget() const noexcept;

private:
    std::filesystem::path file_;
    std::filesystem::path folder_;
};

} // namespace velmora
