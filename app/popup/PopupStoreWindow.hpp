#pragma once

#include "app/popup/PopupStoreAnswers.hpp"
#include "platform/runtime/Task.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class CancellationSource;
class Executor;
class PopupHistory;

// The popup's window over the stored history, for the clips the loaded ones do not reach: one
// search or page of the store at a time, asked for what the list shows, its answer handed to
// the rows through PopupStoreAnswers. The same ask made again while it runs (the list changed
// under a standing search: a copy came in) does not start a second one: it is asked once more
// when the running one ends, for the list as it is then.
class PopupStoreWindow {
public:
    // `history` (whose store is asked) and `answers` outlive the window.
    PopupStoreWindow(Executor& main, PopupHistory& history, PopupStoreAnswers& answers);
    ~PopupStoreWindow();
    PopupStoreWindow(const PopupStoreWindow&) = delete;
    PopupStoreWindow& operator=(const PopupStoreWindow&) = delete;

    // Starts the search or page asked for, unless the same one runs (it is then asked again when
    // it ends); a different one running is given up.
    void refresh(PopupStoreAsk ask);
    // Gives up the running search or page, and an ask made again of it.
    void cancelStoreRefresh();
    // A search or page of the store is under way.
    bool isStoreRefreshRunning() const { return storeRefreshTask_ != nullptr; }
    // A search of the store is under way.
    bool isStoreSearchRunning() const { return storeRefreshTask_ && runningStoreAsk_ && runningStoreAsk_->isSearch; }

private:
    Task<void> runStoreSearch(PopupStoreAsk ask, std::shared_ptr<CancellationSource> cancel);
    Task<void> runStorePage(PopupStoreAsk ask, std::shared_ptr<CancellationSource> cancel);
    // The running refresh has its answer: true when it was asked for again meanwhile (and is
    // asked for now), so that the answer is not to be shown.
    bool endStoreRefresh();

    Executor& main_;
    PopupHistory& history_;
    PopupStoreAnswers& answers_;
    std::shared_ptr<CancellationSource> storeRefreshTask_;
    // What the running search or page was asked for.
    std::optional<PopupStoreAsk> runningStoreAsk_;
    bool storeRefreshAskedAgain_ = false;
};

} // namespace velmora
