#include "app/history/ClipboardManager.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"

namespace velmora {

HistoryIndexCodec::Opener ClipboardManager::indexOpener() const {
    return [&encryption = encryptionManager_](const EncryptedData& envelope) { return encryption.decrypt(envelope); };
}

HistoryStoreEnvelope::OpenFunction ClipboardManager::envelopeOpener() const {
    return [&encryption = encryptionManager_](std::span<const std::uint8_t> blob, std::span<const std::uint8_t> aad) {
        return encryption.openHistoryEnvelope(blob, aad);
    };
}

bool ClipboardManager::keyAvailable() const {
    return loading_.activeKeyAvailable ? loading_.activeKeyAvailable() : true;
}

void ClipboardManager::audit(const std::string& disposition, const std::optional<std::string>& destinationName) {
    if (loading_.auditLogger != nullptr) loading_.auditLogger->logHistoryIndexQuarantine(disposition, destinationName);
}

void ClipboardManager::replaceClipboardItems(std::vector<VelmoraItem> items) {
    history_.replaceLoaded(std::move(items));
    refreshSnippetCount();
}

} // namespace velmora
