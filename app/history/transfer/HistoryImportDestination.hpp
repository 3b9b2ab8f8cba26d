#pragma once

#include "app/model/ClipboardData.hpp"
#include "app/model/ClipboardItemKind.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Task.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The history state an imported clip is filed with.
struct HistoryImportRow {
    // The clip's date in the history.
    Date createdAt;
    bool pinned = false;
    // Present only when pinned.
    std::optional<Date> pinnedAt;
    ClipboardItemKind kind = ClipboardItemKind::captured;
    // The category as the archive names it.
    std::optional<std::string> category;
    // When the content was last edited, as the archive gives it.
    std::optional<Date> modifiedAt;
    // The name of the application the clip was copied from.
    std::optional<std::string> sourceApp;

    friend bool operator==(const HistoryImportRow&, const HistoryImportRow&) = default;
};

// What a destination worked out for a clip ahead of filing it, off the main
// executor; the importer only carries it from `prepareImport` to `importBatch`.
class PreparedImportClip {
public:
    virtual ~PreparedImportClip() = default;
};

// One clip an import hands over: its id, its payload and the state it is filed with.
struct HistoryImportClip {
    std::string id;
    ClipboardData data;
    HistoryImportRow row;
    // Set by `prepareImport`; absent, the destination works it out when filing.
    std::shared_ptr<PreparedImportClip> prepared;
    // The content hash of `data` when the importer worked it out already; empty otherwise.
    std::string contentHash = {};
};

// Where an import files its clips. `prepareImport` runs on the importer's
// reader thread; every other operation runs on the main executor.
class HistoryImportDestination {
public:
    virtual ~HistoryImportDestination() = default;
    // Whether the history already holds the clip: a clip with the id (letter
    // case ignored) or with the content hash as its checksum, loaded or not.
    virtual bool importHolds(const std::string& id, const std::string& contentHash) const = 0;
    // Whether the history holds the clip only as a row whose content was found gone (its
    // payload file missing): a row with the id whose checksum is the content hash. Such a
    // clip is not already there; the import puts its content back into that row.
    virtual bool importRestoresContent(const std::string& id, const std::string& contentHash) const = 0;
    // Puts the content of such clips back into their rows; answers, per clip, whether the
    // row has its content again. Never throws.
    virtual Task<std::vector<bool>> restoreImportedContent(std::vector<HistoryImportClip> clips) = 0;
    // Files one clip; answers whether the history kept it. Never throws.
    virtual Task<bool> importItem(std::string id, ClipboardData data, HistoryImportRow row) = 0;
    // Does, for clips about to be filed, the work that needs nothing of the
    // history (sealing a payload, reading what its content says), so it runs
    // while the batch before them is written. Safe on any thread; touches no
    // state of the history. May throw CancelledError when the history it
    // would file into has gone. By default nothing is prepared.
    virtual void prepareImport(std::vector<HistoryImportClip>& clips) const;
    // Files the clips together; answers, per clip, whether the history kept
    // it. A destination without a way of its own files them one by one.
    // Never throws.
    virtual Task<std::vector<bool>> importBatch(std::vector<HistoryImportClip> clips);
    // Called once at the end of an import that filed anything or tried to: tells
    // the rest of the app, once, that the history changed (if it did), and ends
    // what the import's batches set up for themselves. Never throws.
    virtual Task<void> finishImport() = 0;
};

} // namespace velmora
