#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/history/ClipboardManager.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <algorithm>

namespace velmora {

void ClipboardPopupViewModel::saveName(const std::string& name, const std::string& itemID) {
    spawn(main_, runRename(manager_, this, alive_, itemID, name));
}

// Holds the manager for the whole write; the model only while it still exists,
// so a model that went away meanwhile shows no banner.
Task<void> ClipboardPopupViewModel::runRename(ClipboardManager& manager, ClipboardPopupViewModel* model,
                                              std::weak_ptr<bool> alive, std::string itemID, std::string name) {
    std::optional<std::string> failure;
    try {
        auto retitling = manager.retitleItem(std::move(itemID), std::move(name));
        co_await std::move(retitling);
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = std::string();
    }
    if (!failure || !alive.lock()) co_return;
    model->showPersistentBanner("Couldn\u2019t rename that clip", *failure);
}

bool ClipboardPopupViewModel::canRename(const VelmoraItem& item) {
    if (!isSecret(item)) return true;
    return item.isAuthored() && !isBeingObserved.get();
}

void ClipboardPopupViewModel::endRenameRefusedWhileObserved() {
    const auto renaming = rename.get().itemID;
    if (!renaming) return;
    const auto& items = manager_.clipboardItems();
    const auto found =
        std::find_if(items.begin(), items.end(), [&renaming](const VelmoraItem& item) { return item.id == *renaming; });
    if (found != items.end() && canRename(*found)) return;
    if (rename.get().itemID) endRename();
}

Task<VelmoraItem> ClipboardPopupViewModel::createSnippet(PopupInlineEdit edit) {
    std::optional<std::string> title;
    std::optional<std::string> category;
    bool markSensitive = edit.mayHoldSecret;
    if (edit.snippetSource) {
        title = edit.snippetSource->title;
        category = edit.snippetSource->category;
        markSensitive = markSensitive || edit.snippetSource->isDetectedSecret;
    }
    auto creating = manager_.createAuthoredItem(std::move(edit.draft), std::move(title), std::move(category),
                                                markSensitive);
    co_return co_await std::move(creating);
}

} // namespace velmora
