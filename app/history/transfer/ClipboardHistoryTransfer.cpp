#include "app/history/transfer/ClipboardHistoryTransfer.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/history/ClipboardManager.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/ClipboardSyncPayload.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <new>

namespace velmora {

namespace {

const Logger transferLogger{"ClipboardHistoryTransfer"};

// Letter case ignored: ASCII at once (clip ids are UUIDs), anything else by Unicode case folding.
bool transferIDsMatch(std::string_view a, std::string_view b) {
    if (a.size() == b.size()) {
        bool ascii = true;
        bool equal = true;
        for (std::size_t i = 0; i < a.size() && equal; ++i) {
            const auto x = static_cast<unsigned char>(a[i]);
            const auto y = static_cast<unsigned char>(b[i]);
            if (x >= 0x80 || y >= 0x80) {
                ascii = false;
                break;
            }
            equal = (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
        }
        if (ascii) return equal;
    } else {
        const auto isASCII = [](std::string_view text) {
            return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        };
        if (isASCII(a) && isASCII(b)) return false;
    }
    return Text::caseInsensitiveCompare(a, b) == 0;
}

// A first-byte test before the whole compare: most checksums differ there, and
// each filed item looks through the whole history.
bool transferChecksumsMatch(const std::string& a, const std::string& b) {
    return a.size() == b.size() && !a.empty() && a.front() == b.front() && a == b;
}

} // namespace

ClipboardHistoryTransfer::ClipboardHistoryTransfer(ClipboardManager& manager, EncryptionManager& encryption)
    : manager_(manager), encryption_(encryption) {}

std::vector<HistoryExportRow> ClipboardHistoryTransfer::exportRows() const {
    std::vector<HistoryExportRow> rows;
    rows.reserve(manager_.clipboardItems().size() + manager_.unloadedHistoryRows().size());
    for (const VelmoraItem& item : manager_.clipboardItems()) {
        HistoryExportRow row;
        row.id = item.id;
        row.createdAt = item.timestamp;
        row.pinned = item.isPinned;
        row.pinnedAt = item.pinnedAt;
        row.kind = item.kind;
        row.modifiedAt = item.contentModifiedAt;
        if (item.metadata) {
            row.category = item.metadata->category;
            row.sourceApp = item.metadata->sourceApplication;
        }
        row.title = item.title;
        row.linkTitle = item.linkTitle;
        row.note = item.note;
        rows.push_back(std::move(row));
    }
    for (const ClipboardHistoryMetadata& stored : manager_.unloadedHistoryRows()) {
        HistoryExportRow row;
        row.id = stored.id;
        row.createdAt = stored.timestamp;
        row.pinned = stored.isPinned;
        row.pinnedAt = stored.pinnedAt;
        row.kind = stored.kind;
        row.modifiedAt = stored.contentModifiedAt;
        row.category = stored.category;
        row.sourceApp = stored.sourceApplication();
        rows.push_back(std::move(row));
    }
    return rows;
}

Task<ClipboardData> ClipboardHistoryTransfer::exportPayload(std::string id) {
    auto reading = manager_.retrieveClipboardData(std::move(id));
    co_return co_await std::move(reading);
}

bool ClipboardHistoryTransfer::importHolds(const std::string& id, const std::string& contentHash) const {
    for (const VelmoraItem& item : manager_.clipboardItems()) {
        if (transferChecksumsMatch(item.checksum, contentHash) || transferIDsMatch(item.id, id)) return true;
    }
    for (const ClipboardHistoryMetadata& stored : manager_.unloadedHistoryRows()) {
        if (transferChecksumsMatch(stored.checksum, contentHash) || transferIDsMatch(stored.id, id)) return true;
    }
    return false;
}

Task<bool> ClipboardHistoryTransfer::importItem(std::string id, ClipboardData data, HistoryImportRow row) {
    std::optional<EncryptedData> sealed;
    try {
        const std::string encoded = data.encode();
        sealed = encryption_.encrypt(
            std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        transferLogger.error("Imported clip {} was not kept: its payload could not be sealed ({})",
                             {pub(id), pub(currentExceptionTypeName())});
        co_return false;
    }
    SyncItemMutableState state;
    state.isPinned = row.pinned;
    if (row.pinned) state.pinnedAt = row.pinnedAt;
    state.category = row.category;
    state.kind = row.kind;
    std::vector<std::string> contentTypes;
    for (ClipboardContentType type : data.contentTypes.members()) contentTypes.emplace_back(rawValue(type));
    auto ingesting = manager_.syncIngest().ingestSyncedItem(id, std::move(*sealed), 1, row.createdAt,
                                                            std::move(contentTypes), std::move(state));
    co_await std::move(ingesting);
    for (const VelmoraItem& item : manager_.clipboardItems()) {
        if (item.id == id) co_return true;
    }
    co_return false;
}

void ClipboardHistoryTransfer::finishImport() {
    HistorySyncIngest& ingest = manager_.syncIngest();
    if (!ingest.passChangedHistory) return;
    ingest.passChangedHistory = false;
    // No reason: unlike sync's own ingest ("peerSync"), the imported clips are a
    // change made on this computer, which sync passes on.
    manager_.notificationCenter().post(ClipboardManager::clipboardDidChange);
}

} // namespace velmora
