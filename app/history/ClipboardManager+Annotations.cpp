#include "app/history/ClipboardManager.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipboardAuthoringError.hpp"

namespace velmora {

Task<VelmoraItem> ClipboardManager::retitleItem(std::string id, std::optional<std::string> title) {
    auto rewrite = rewriteAttachedField(std::move(id), std::move(title), true);
    co_return co_await std::move(rewrite);
}

Task<VelmoraItem> ClipboardManager::annotateItem(std::string id, std::optional<std::string> note) {
    auto rewrite = rewriteAttachedField(std::move(id), std::move(note), false);
    co_return co_await std::move(rewrite);
}

Task<VelmoraItem> ClipboardManager::rewriteAttachedField(std::string id, std::optional<std::string> value,
                                                         bool isTitle) {
    std::weak_ptr<bool> alive = alive_;
    auto field = [isTitle](auto& holder) -> auto& { return isTitle ? holder.title : holder.note; };
    const auto index = indexOfItem(id);
    if (!index) throw ClipboardAuthoringError::itemNotFound(id);
    const std::optional<std::string> wanted = trimmedOrNone(value);
    if (field(history_.at(static_cast<std::size_t>(*index))) == wanted) {
        co_return history_.at(static_cast<std::size_t>(*index));
    }

    // One payload rewrite of a clip at a time: each reads the payload as the
    // one before it left it.
    auto enter = rewrites_.enter(id);
    const auto lease = co_await std::move(enter);
    if (!alive.lock()) throw ClipboardAuthoringError::itemNotFound(id);
    const auto current = indexOfItem(id);
    if (!current) throw ClipboardAuthoringError::itemNotFound(id);
    if (field(history_.at(static_cast<std::size_t>(*current))) == wanted) {
        co_return history_.at(static_cast<std::size_t>(*current));
    }

    auto read = retrieveClipboardData(id);
    ClipboardData data = co_await std::move(read);
    if (!alive.lock()) throw ClipboardAuthoringError::itemNotFound(id);
    field(data) = wanted;
    const std::string encoded = data.encode();
    const auto size = static_cast<std::int64_t>(encoded.size());
    if (size > authoringSaveLimit) throw ClipboardAuthoringError::contentTooLarge(size, authoringSaveLimit);
    {
        auto write = rewrites_.writeSealedPayload(id, encoded);
        co_await std::move(write);
    }
    if (!alive.lock()) throw ClipboardAuthoringError::itemNotFound(id);
    const auto afterWrite = indexOfItem(id);
    if (!afterWrite) {
        auto erase = rewrites_.eraseRewrittenPayload(id);
        (void)co_await std::move(erase);
        throw ClipboardAuthoringError::itemNotFound(id);
    }
    const auto position = static_cast<std::size_t>(*afterWrite);
    history_.modify(position, [&field, &wanted](VelmoraItem& item) { field(item) = wanted; });
    refreshSnippetCount();
    bumpSyncRevision(static_cast<std::int64_t>(position));
    persistAnnotation(history_.at(position));
    co_return history_.at(position);
}

void ClipboardManager::persistAnnotation(const VelmoraItem& item) {
    recordHistoryStoreUpsert(item, true, {});
    saveClipboardHistoryAsync();
    postChange("annotation");
}

Task<void> ClipboardManager::rewriteContentRuleCategory(std::string id, std::optional<std::string> label) {
    std::weak_ptr<bool> alive = alive_;
    auto enter = rewrites_.enter(id);
    const auto lease = co_await std::move(enter);
    auto read = retrieveClipboardData(id);
    ClipboardData data = co_await std::move(read);
    if (!alive.lock()) co_return;
    if (data.contentRuleCategory.label() == label) co_return;
    data.contentRuleCategory = label;
    {
        auto write = rewrites_.writeSealedPayload(id, data.encode());
        co_await std::move(write);
    }
    if (!alive.lock()) co_return;
    const auto index = indexOfItem(id);
    if (!index) co_return;
    history_.modify(static_cast<std::size_t>(*index),
                    [&label](VelmoraItem& item) { item.contentRuleCategory = label; });
    refreshSnippetCount();
}

} // namespace velmora
