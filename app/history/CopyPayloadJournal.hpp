#pragma once

#include "platform/runtime/Mutex.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>

namespace velmora {

// The copies whose payload files are being written while their rows have not
// landed in history.sqlite yet: a copy's id is added to this journal in the
// data folder, and flushed, before its payload file is written, and taken out
// once the copy has settled. A run killed in between leaves the id behind; the
// next launch removes the payload file of every id it names that no row holds
// and the history does not hold, and a history rebuilt from payload files does
// not bring such a file back as a clip. The journal is read as this is made
// (regular file only, no link followed, bounded, never waiting on a FIFO),
// and those lines stay until the launch has swept them. One id a line, each
// ended by a line feed, as the import's journal; a copy that settles while the
// journal cannot be emptied yet adds its id again after a settledMark.
//
// A copy costs one small write and one flush of the journal's data; the file
// stays open and is emptied (not removed) once no copy is in flight, so its
// folder is flushed only when the journal is first made. The emptying is not
// flushed: a journal that still names copies whose rows landed costs nothing
// at the sweep, which keeps every file a row holds. Thread-safe: ids are added
// on the payload write queue, taken out on main.
class CopyPayloadJournal {
public:
    static constexpr const char* fileName = "copies-in-flight.journal";
    // Starts the line of a copy that settled (its id follows).
    static constexpr char settledMark = '-';
    static std::filesystem::path pathIn(const std::filesystem::path& dataFolder) { return dataFolder / fileName; }

    // Reads what an earlier run left in the journal at `journal`.
    explicit CopyPayloadJournal(std::filesystem::path journal);
    ~CopyPayloadJournal();
    CopyPayloadJournal(const CopyPayloadJournal&) = delete;
    CopyPayloadJournal& operator=(const CopyPayloadJournal&) = delete;

    const std::filesystem::path& journal() const { return journal_; }

    // The ids an earlier run left in flight, as read when this was made; none once swept.
    std::unordered_set<std::string> leftByEarlierRun() const;
    // Adds `id`, flushed, before its payload file is written. False when the
    // journal cannot be written (what is in its place is not a regular file,
    // the disk refused): the copy goes on without it, as a kept copy matters
    // more than a file left behind, and the first such failure is logged.
    bool open(const std::string& id) noexcept;
    // The copy settled: its row landed, or it ended without one.
    void close(const std::string& id) noexcept;
    // The launch swept what earlier runs left: the journal may be emptied from now on.
    void earlierRunSwept() noexcept;
    // Whether a copy of this run with this id is in flight.
    bool inFlight(const std::string& id) const;
    // Whether `id`'s payload file is a copy of this run's rather than what a lost row left: one
    // in flight, or one that settled before the history was loaded. The row of such a copy
    // landed after the launch read the store, or waits in memory for the load to end; either
    // way the clips the launch held when it began to judge do not name it.
    bool copiedThisRun(const std::string& id) const;
    // The history is loaded: the copies that settled before are in its store or held by it,
    // and are forgotten here; from now on a copy is known only while it is in flight.
    void historyLoaded() noexcept;

private:
    void openFile() REQUIRES(mutex_);
    void append(const std::string& id) REQUIRES(mutex_);
    void emptyWhenIdle() REQUIRES(mutex_);
    void closeFile() noexcept REQUIRES(mutex_);

    const std::filesystem::path journal_;
    mutable Mutex mutex_;
    std::unordered_set<std::string> leftByEarlierRun_ GUARDED_BY(mutex_);
    std::unordered_set<std::string> live_ GUARDED_BY(mutex_);
    std::unordered_set<std::string> settledBeforeLoad_ GUARDED_BY(mutex_);
    bool historyLoaded_ GUARDED_BY(mutex_) = false;
    bool earlierRunSwept_ GUARDED_BY(mutex_) = false;
    bool failureLogged_ GUARDED_BY(mutex_) = false;
    // The journal, open for adding to; -1 while closed.
    int fd_ GUARDED_BY(mutex_) = -1;
    // Its length up to the end of the last line written.
    std::int64_t length_ GUARDED_BY(mutex_) = 0;
};

} // namespace velmora
