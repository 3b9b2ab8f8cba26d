#pragma once

#include "platform/foundation/FolderStampRecord.hpp"
#include "platform/foundation/IdentifierSetDigest.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The record that a launch read the payload folder and found every payload file in it with
// its row in history.sqlite. It names the folder as it stood then (its device, inode and
// modification time, which any file made, removed or renamed in it moves; not its change time,
// which each launch's check of the folder's mode moves too) and the
// store's ids by their count and two digests. A launch that finds both as named has nothing
// to read the folder for: the same files, each with the same row as then. Anything else (no
// record, one that does not read, a folder or a store that moved) and the folder is read.
//
// "payload-folder-agreed" in the data folder, one line of numbers, nothing of a clip. A folder
// changed in the last few seconds is not recorded: a change in the same tick of its clock as
// the reading would leave its times as they were.
class PayloadFolderAgreement {
public:
    static constexpr const char* fileName = "payload-folder-agreed";
    static constexpr std::chrono::seconds settledFor = FolderStampRecord::settledFor;

    struct Stamp {
        FolderStamp folder;
        std::uint64_t rows = 0;
        std::uint64_t digest = 0;
        std::uint64_t secondDigest = 0;
        bool operator==(const Stamp&) const = default;
    };

    // The store's ids, each added once (order does not matter).
    using StoreDigest = IdentifierSetDigest;

    PayloadFolderAgreement(std::filesystem::path dataFolder, std::filesystem::path payloadFolder);

    // The folder and the store as they are now; none when the folder cannot be looked at.
    std::optional<Stamp> now(const StoreDigest& store) const;
    // Whether the record names exactly `stamp`.
    bool recorded(const Stamp& stamp) const;
    // Records `stamp`, taken before the folder was read and found agreeing, when the folder
    // still stands as it names and has not changed in the last few seconds; otherwise leaves
    // no record. Never throws: a record not written only means the next launch reads the folder.
    void record(const Stamp& stamp, const StoreDigest& store, std::chrono::system_clock::time_point at) const noexcept;
    // Takes the record away (the folder is to be read at the next launch).
    void forget() const noexcept;

private:
    FolderStampRecord record_;
};

} // namespace velmora
