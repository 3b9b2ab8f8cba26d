#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velmora {

// The record of the import batch in flight: the ids whose payload files an
// import is placing, written (0600, flushed) before the first of those files
// and removed once their rows have landed in history.sqlite or the files are
// gone again. A journal found at launch names the files a killed import may
// have left without a row; the sweep removes those and keeps every file whose
// row did land. One id a line, each line ended by a line feed: a last line
// without one was cut short by a crash as it was added, before any file it
// names was written, and is not read.
//
// A batch's ids follow a line "/batch <name>", and once the batch has settled
// (its rows listed, or its files gone again) while others are still in flight,
// a line "/settled <name>" says so: the files of a settled batch are never the
// sweep's, whatever history.sqlite holds by then. No id holds a "/", so a reader
// that knows no such lines takes them for ids without a file. Ids before any
// "/batch" line (a journal of an earlier build) belong to no settled batch.
class ImportBatchJournal {
public:
    static constexpr const char* fileName = "import-batch.journal";

    // The journal's place in the data folder.
    static std::filesystem::path pathIn(const std::filesystem::path& dataFolder) { return dataFolder / fileName; }

    // Writes the ids, one a line, in place of any journal there. Throws the file system's error.
    static void record(const std::filesystem::path& journal, const std::vector<std::string>& ids);
    // Removes the journal; a missing one is no error.
    static void clear(const std::filesystem::path& journal) noexcept;
    // The longest journal read: far more than the ids of the largest import in flight.
    static constexpr std::size_t maximumBytes = 64 * 1024 * 1024;
    // The ids the journal names; none when there is no journal, or it cannot be read, or
    // what is in its place is not a regular file (a link, a FIFO, a folder), or it is longer
    // than maximumBytes. Never waits for another process: a FIFO is not read.
    static std::optional<std::vector<std::string>> read(const std::filesystem::path& journal);
    struct Batches {
        // The ids of batches that never settled: their rows may not have landed.
        std::vector<std::string> unsettled;
        // The ids of batches that settled: listed, or their files gone again.
        std::vector<std::string> settled;
        // The ids before any batch line (a journal of an earlier build): whether they were
        // listed is not known.
        std::vector<std::string> unnamed;
    };
    // read()'s ids, told apart by their batches; none as for read().
    static std::optional<Batches> readBatches(const std::filesystem::path& journal);
    static constexpr std::string_view batchLine = "/batch ";
    static constexpr std::string_view settledLine = "/settled ";
    // What the journals that are added to line by line share: how long the whole lines of an open
    // journal of `length` bytes are, up to and with its last line feed (none when it cannot be
    // read), and the flush of the folder a new journal was made in (throws the file system's error).
    static std::optional<std::int64_t> wholeLinesLength(int fd, std::int64_t length);
    static void flushFolderOf(const std::filesystem::path& journal);

    struct SweepResult {
        // Payload files removed because no row holds them.
        std::size_t removed = 0;
        // Whether a journal was found.
        bool found = false;
    };
    // After a launch: removes the payload file (`payloadFileOf`) of every id of a
    // batch that never settled (or of no batch) whose row `storedRowIDs` does not
    // hold and that `heldByHistory` (when given) does not say the history holds,
    // then the journal.
    // When the rows cannot be read (`storedRowIDs` throws), nothing is removed
    // and the journal stays for the next launch.
    static SweepResult sweep(const std::filesystem::path& journal,
                             const std::function<std::filesystem::path(const std::string&)>& payloadFileOf,
                             const std::function<std::unordered_set<std::string>()>& storedRowIDs,
                             const std::function<bool(const std::string&)>& heldByHistory = {});
};

// The import batches in flight at once and the one journal that names them
// all: a batch's ids are added to the end of the journal, and flushed, before
// its payload files are placed; the journal goes with the last batch in flight.
// Until then it keeps naming the batches that have settled, which the sweep
// tells apart by their rows. The journal stays open between batches, so a
// batch costs one write and one flush (and its folder's flush when the batch
// makes the journal). Used on the history's file queue only.
class ImportJournalBatches {
public:
    explicit ImportJournalBatches(std::filesystem::path journal);
    ~ImportJournalBatches();
    ImportJournalBatches(const ImportJournalBatches&) = delete;
    ImportJournalBatches& operator=(const ImportJournalBatches&) = delete;

    const std::filesystem::path& journal() const { return journal_; }
    // Adds the batch's ids to the journal, made when there is none (a journal a
    // killed run left keeps its lines), and flushes it; answers the batch's
    // token. Throws the file system's error; the journal then holds no part of
    // the batch that a later batch's lines could run into, and the batch is not
    // in flight.
    std::uint64_t open(const std::vector<std::string>& ids);
    // The batch has settled (its rows listed, or its files gone again); with none left in
    // flight the journal is removed, else it is marked settled there.
    void close(std::uint64_t batch) noexcept;

private:
    void append(const std::string& name, const std::vector<std::string>& ids);
    void closeFile() noexcept;

    std::filesystem::path journal_;
    // Names this run's batches apart from those of a run whose journal it adds to.
    std::string runName_;
    std::uint64_t next_ = 0;
    // Each batch in flight, with the name its lines carry.
    std::map<std::uint64_t, std::string> live_;
    // The journal, open for adding to; -1 while closed.
    int fd_ = -1;
    // Its length up to the end of the last line flushed.
    std::int64_t length_ = 0;
};

} // namespace velmora
