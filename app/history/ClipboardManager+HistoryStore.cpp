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

Task<bool> ClipboardManager::removeRowsHeldWithoutClip(std::string id) {
    if (holdsCapturedItem(id)) co_return false;
    if (!storeWriter_.holdsHistoryRowInMemory(id)) co_return true;
    std::weak_ptr<bool> alive = alive_;
    history_.removeUnloaded({id});
    storeWriter_.recordHistoryStoreDelete({id}, false);
    Task<HistoryWriteOutcome> saving =
        storeWriter_.saveClipboardHistoryViaStoreDurably(std::unordered_set<std::string>{id});
    const HistoryWriteOutcome saved = co_await std::move(saving);
    if (!alive.lock()) co_return false;
    Task<bool> removing = removeItemData(id, false);
    const bool dataGone = co_await std::move(removing);
    if (!alive.lock()) co_return false;
    co_return saved == HistoryWriteOutcome::written && dataGone && !storeWriter_.holdsHistoryRowInMemory(id);
}

} // namespace velmora
