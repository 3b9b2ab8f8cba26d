#include "app/popup/PopupStoreWindow.hpp"

#include "app/popup/PopupDisplayListBuilder.hpp"
#include "app/popup/PopupHistory.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <functional>
#include <utility>

namespace velmora {

namespace {

// What a page from the store must pass: the type tab and the exact category
// label (a clip without a label never passes a label filter).
std::function<bool(const VelmoraItem&)> storePageFilter(PopupFilterCategory category,
                                                        const std::optional<std::string>& label) {
    if (category == PopupFilterCategory::all && !label) return nullptr;
    return [category, label](const VelmoraItem& item) {
        if (!matches(category, item)) return false;
        return !label || PopupDisplayListBuilder::aiLabel(item) == *label;
    };
}

} // namespace

PopupStoreWindow::PopupStoreWindow(Executor& main, PopupHistory& history, PopupStoreAnswers& answers)
    : main_(main), history_(history), answers_(answers) {}

PopupStoreWindow::~PopupStoreWindow() { cancelStoreRefresh(); }

void PopupStoreWindow::cancelStoreRefresh() {
    if (storeRefreshTask_) storeRefreshTask_->cancel();
    storeRefreshTask_.reset();
    runningStoreAsk_.reset();
    storeRefreshAskedAgain_ = false;
}

void PopupStoreWindow::refresh(PopupStoreAsk ask) {
    // Each start over the whole store (a search builds its keyword index for the new list) would
    // be given up at the next change: copies coming faster than that kept every core busy with
    // work nobody waited for, the capture of the next copies among it.
    if (storeRefreshTask_ && runningStoreAsk_ == ask) {
        storeRefreshAskedAgain_ = true;
        return;
    }
    cancelStoreRefresh();
    auto cancel = std::make_shared<CancellationSource>();
    storeRefreshTask_ = cancel;
    runningStoreAsk_ = ask;
    if (ask.isSearch) {
        // Even with semantic matches the store is searched: a clip not loaded that holds the words
        // typed is found (the semantic search reads only the loaded clips, and loosely).
        spawn(main_, runStoreSearch(std::move(ask), cancel));
        return;
    }
    spawn(main_, runStorePage(std::move(ask), cancel));
}

bool PopupStoreWindow::endStoreRefresh() {
    storeRefreshTask_.reset();
    runningStoreAsk_.reset();
    if (!std::exchange(storeRefreshAskedAgain_, false)) return false;
    answers_.storeAskedAgain();
    return true;
}

Task<void> PopupStoreWindow::runStoreSearch(PopupStoreAsk ask, std::shared_ptr<CancellationSource> cancel) {
    if (cancel->isCancelled()) co_return;
    auto search = history_.store().searchHistoryStore(
        ask.text, ask.windowSize, storePageFilter(ask.category, ask.label),
        PopupStoredHistory::WindowOrdering{unpinnedPrecedes(ask.order)}, cancel->token());
    std::vector<VelmoraItem> answer = co_await std::move(search);
    // Cancelled by a later rebuild or by the popup going away.
    if (cancel->isCancelled()) co_return;
    if (endStoreRefresh()) co_return;
    answers_.storeSearchAnswered(std::move(answer), ask);
}

Task<void> PopupStoreWindow::runStorePage(PopupStoreAsk ask, std::shared_ptr<CancellationSource> cancel) {
    if (cancel->isCancelled()) co_return;
    auto page = history_.store().pageFromHistoryStore(ask.capacity, storePageFilter(ask.category, ask.label),
                                                      PopupStoredHistory::WindowOrdering{unpinnedPrecedes(ask.order)});
    std::vector<VelmoraItem> answer = co_await std::move(page);
    if (cancel->isCancelled()) co_return;
    if (endStoreRefresh()) co_return;
    answers_.storePageAnswered(std::move(answer), ask);
}

} // namespace velmora
