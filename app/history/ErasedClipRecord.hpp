#pragma once

#include "platform/runtime/Mutex.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

// The clips whose rows were taken out of the history on purpose (deleted, into
// Recently Deleted or past it, cleared, expired, pushed out by the history's
// limit, deleted on another computer, erased with everything): a payload file
// one of them left on disk is never brought back as a clip when history.sqlite
// is found lacking rows. Every other payload file without a row is a lost row,
// whatever its date.
//
// "erased-clips.json" in the data folder: {"complete": bool, "erased": [ids]},
// ids only, nothing of a clip's content; replaced atomically and flushed. The
// ids are named (add) before their rows go: the store's writer writes the record
// on the history's write queue ahead of the row deletion it queues. A row written
// again (a restore from Recently Deleted, a clip that came back from sync) takes
// its id out. An id whose payload file is gone for good needs no entry: those
// are dropped as the record is written once it has grown to twice the size it
// had at the last such pruning, and at each launch.
//
// `complete` is false until a launch has named the payload files an earlier
// version left without rows: that version kept no record, and judged those by
// dates, so until then the repair still judges by dates the payload files no
// entry names. A record that does not read is taken as not complete (its ids,
// if any, are lost with it). Thread-safe: named on main, written and read on
// the history write queue.
class ErasedClipRecord {
public:
    static constexpr const char* fileName = "erased-clips.json";
    // Far above any record a history holds; what one read allocates.
    static constexpr std::size_t maxFileBytes = 64 * 1024 * 1024;
    static std::filesystem::path pathIn(const std::filesystem::path& dataFolder) { return dataFolder / fileName; }

    // Reads what an earlier run left at `file` (none: a history without files, nothing is
    // kept). `payloadStored` answers whether a clip's payload file is on disk.
    ErasedClipRecord(std::optional<std::filesystem::path> file, std::function<bool(const std::string&)> payloadStored);
    ErasedClipRecord(const ErasedClipRecord&) = delete;
    ErasedClipRecord& operator=(const ErasedClipRecord&) = delete;

    const std::optional<std::filesystem::path>& file() const { return file_; }
    // Whether every erasure since the payload files were last judged is named here.
    bool complete() const;
    std::unordered_set<std::string> erasedIDs() const;
    bool names(const std::string& id) const;

    // Names the clips; answers whether the record changed (it is then to be written).
    bool add(const std::unordered_set<std::string>& ids);
    // A row of the clip was written again; answers whether the record changed.
    bool remove(const std::string& id);
    // Names the payload files `seed` (those the dated judgement left out) and marks the record
    // complete; drops the ids of `held` (clips with rows) and, with `listed` (the payload files
    // on disk), every id none of them is. Answers whether it was written.
    bool completeWith(const std::unordered_set<std::string>& seed,
                      const std::optional<std::vector<std::string>>& listed,
                      const std::unordered_set<std::string>& held);
    // Lets go of the ids `stale` answers true for (a clip with a row again, a payload file
    // gone), and writes the record only when one went: false when that write failed.
    bool letGo(const std::function<bool(const std::string&)>& stale);
    // Writes the record as it stands; false (logged once) when it could not be written.
    bool write() noexcept;

private:
    struct Contents {
        bool complete = false;
        std::unordered_set<std::string> erased;
    };
    bool writeContents(const Contents& contents) noexcept REQUIRES(writeMutex_);

    const std::optional<std::filesystem::path> file_;
    const std::function<bool(const std::string&)> payloadStored_;
    mutable Mutex mutex_;
    Contents contents_ GUARDED_BY(mutex_);
    // The number of ids after the last pruning: the next comes at twice as many.
    std::size_t prunedAt_ GUARDED_BY(mutex_) = 0;
    // Writes run one at a time, in the order they take this.
    Mutex writeMutex_;
    bool failureLogged_ GUARDED_BY(writeMutex_) = false;
};

} // namespace velmora
