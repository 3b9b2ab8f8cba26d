#pragma once

#include "app/history/transfer/HistoryImportDestination.hpp"
#include "app/history/transfer/HistoryTransfer.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/CancellationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

class Clock;
class Executor;
class HistoryImportDestination;
class PasswordKDF;
struct ClipboardData;
struct ExportItem;

// Brings the clips of an export archive into the history. The chosen file is
// copied privately first (0600, locked while in use, named so that the launch
// sweep of the staging folder removes a copy a crashed import left), the copy
// is read once whole to check it, so an archive that is damaged, foreign, sealed
// under another password or too large stores nothing, and then read again on a
// thread of its own, "Velmora import reader", which makes a batch of items
// ready (sealed, their content read) and hands it to the main executor while
// it reads the next; up to two batches are filed at once, each batch's payload
// files and rows landing together before its clips are listed. A sealed
// archive's key is derived once, by the check, and the second read uses it
// again. Clips filed
// before a later failure or a cancellation stay filed; a cancellation lets the
// batches being filed finish.
class HistoryImporter {
public:
    // The largest content a clip may carry in; one byte more is not kept.
    static constexpr std::int64_t maxContentBytes = 104'857'600;
    static constexpr std::string_view copyPrefix = "velmora-export-import-";
    static constexpr std::string_view copySuffix = ".partial";
    static constexpr std::size_t copyChunkBytes = 1'048'576;
    static constexpr const char* readerThreadName = "Velmora import reader";
    // The most items, and the content bytes after which no more items, that
    // go into one batch: its payload files and rows land together.
    static constexpr std::int64_t batchItems = 1000;
    static constexpr std::int64_t batchContentBytes = 16'777'216;
    // The most batches filed at once.
    static constexpr std::size_t filingAtOnce = 2;

    struct Dependencies {
        HistoryImportDestination& destination;
        const PasswordKDF& passwordKDF;
        Executor& main;
        // Where the copy and the check run.
        Executor& background;
        // The import time, read once per import.
        const Clock& clock;
        // The most items an archive may hold (the import sheet uses 100,000).
        std::int64_t maxItems;
        // Where the private copy goes; none: the "export-staging" scratch folder.
        std::optional<std::filesystem::path> copyDirectory = std::nullopt;
        // Lowered only by tests of the bound.
        std::int64_t maxContentBytes = HistoryImporter::maxContentBytes;
        // Lowered only by tests of the batches.
        std::int64_t batchItems = HistoryImporter::batchItems;
    };

    // What one item became. `repeated`: an item the archive already listed (the same id or
    // content as one before it), which is neither added again nor was already here.
    enum class Outcome { added, alreadyThere, notKept, repeated };

    explicit HistoryImporter(Dependencies dependencies);

    // Imports the archive at `path`. Throws the staging folder's and the copy's
    // file errors, the reader's ExportArchiveError unchanged, HistoryImportError
    // (tooManyItems: nothing stored; stoppedPartway: at least one clip added
    // before a read failure or a cancellation), or CancelledError. Cancellation
    // is honoured after the check (which always runs to its end) and between items.
    Task<HistoryImportSummary> importFile(std::filesystem::path path, std::optional<std::string> password,
                                          HistoryTransferProgress progress, CancellationToken cancellation = {});

    // The pin time of each pinned item, by archive position: the archive's own
    // pin time, or for a pin without one (or with one outside the years an
    // archive writes) `importedAt` + k ms, the k-th such pin (from 1, in archive order).
    static std::map<std::int64_t, Date> pinTimes(std::vector<std::pair<std::int64_t, std::optional<Date>>> pins,
                                                 Date importedAt);
    // The item's text, with its file paths (if any) one per line below it.
    static std::optional<std::string> importedText(const ExportItem& item);
    // The bytes of what the clip carries in: texts, url, names, category and data.
    static std::int64_t contentSize(const ExportItem& item);
    // The clip's payload; none when it would carry no content or more than `maxBytes`.
    static std::optional<ClipboardData> clipboardData(const ExportItem& item, std::int64_t maxBytes = maxContentBytes);
    // The same, the content moved out of `item` (its id, dates, kind and category stay).
    static std::optional<ClipboardData> clipboardData(ExportItem&& item, std::int64_t maxBytes = maxContentBytes);
    // The item's id in canonical upper-case UUID form, or a new UUID when it is not one.
    static std::string importedID(const std::string& id);

private:
    struct PassState;
    struct ReadyBatch;

    static HistoryImportRow importRow(const ExportItem& item, Date importedAt, std::optional<Date> pinnedAt);
    // On the reader's thread: a batch of items read, as clips made ready for filing.
    static ReadyBatch readyBatch(const PassState& pass, std::vector<ExportItem> items, std::int64_t first);
    static Task<bool> fileBatch(PassState* pass, ReadyBatch batch);
    static Task<std::int64_t> readOnThread(Executor& reader, Executor& main, std::filesystem::path copy,
                                           std::optional<std::string> password, const PasswordKDF* kdf,
                                           PassState* pass);

    HistoryImportDestination& destination_;
    const PasswordKDF& passwordKDF_;
    Executor& main_;
    Executor& background_;
    const Clock& clock_;
    std::int64_t maxItems_;
    std::optional<std::filesystem::path> copyDirectory_;
    std::int64_t maxContentBytes_;
    std::int64_t batchItems_;
};

} // namespace velmora
