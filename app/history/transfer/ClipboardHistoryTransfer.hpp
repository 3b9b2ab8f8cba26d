#pragma once

#include "app/history/transfer/HistoryExportSource.hpp"
#include "app/history/transfer/HistoryImportDestination.hpp"

namespace velmora {

class ClipboardManager;
class EncryptionManager;

// The history's side of an export and an import, over the clipboard manager's
// public operations: the rows and payloads an export reads, and the filing of
// imported clips the way the sync ingest files a clip from another computer.
// Lives on the main executor with the manager.
class ClipboardHistoryTransfer final : public HistoryExportSource, public HistoryImportDestination {
public:
    // `encryption` is the manager's own, the one its payloads are sealed with.
    ClipboardHistoryTransfer(ClipboardManager& manager, EncryptionManager& encryption);

    std::vector<HistoryExportRow> exportRows() const override;
    Task<ClipboardData> exportPayload(std::string id) override;

    bool importHolds(const std::string& id, const std::string& contentHash) const override;
    // Seals the payload and hands it to the sync ingest as version 1, dated by
    // the row; answers whether the loaded clips hold the id afterwards (the
    // ingest may decline an old clip, the limits may push it out again).
    Task<bool> importItem(std::string id, ClipboardData data, HistoryImportRow row) override;
    // Posts clipboardDidChange, with no reason, when the import changed the history.
    void finishImport() override;

private:
    ClipboardManager& manager_;
    EncryptionManager& encryption_;
};

} // namespace velmora
