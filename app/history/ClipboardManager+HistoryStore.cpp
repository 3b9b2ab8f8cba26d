/*
 * Builds the function that decrypts history index envelopes, and swaps the resident clips,
 * recounting snippets afterwards so the count matches the new list.
 */
#include "app/history/ClipboardManager.hpp"

#include "app/crypto/EncryptionManager.hpp"

namespace velmora {

HistoryIndexCodec::Opener ClipboardManager::indexOpener() const {
    return [&encryption = encryptionManager_](const EncryptedData& envelope) { return encryption.decrypt(envelope); };
}

void ClipboardManager::replaceClipboardItems(std::vector<VelmoraItem> items) {
    history_.replaceLoaded(std::move(items));
    refreshSnippetCount();
}

} // namespace velmora
