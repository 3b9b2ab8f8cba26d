#pragma once

#include "app/history/HistoryChange.hpp"
#include "platform/foundation/ListenerRoad.hpp"

#include <functional>
#include <utility>

namespace velmora {

// The clip list changed: a clip came, went, moved or was edited. Called at once, on the thread
// that changed it (the main executor); a listener with more than a little to do hops there itself.
class HistoryChangeListener {
public:
    virtual ~HistoryChangeListener() = default;
    virtual void historyDidChange(const HistoryChange& change) = 0;
};

// The road the history's changes travel: the clipboard manager owns it and tells it each change
// of its list; whoever else changes the list on the history's behalf (the popup's pastes, an
// import, a clip left out of sync) tells it the same way, and the sync and the popup connect to it.
// Thread-safe.
class HistoryChangeRoad final : public HistoryChangeListener, public ListenerRoad<HistoryChangeListener> {
public:
    void historyDidChange(const HistoryChange& change) override {
        deliver([change](HistoryChangeListener& listener) { listener.historyDidChange(change); });
    }
};

// A listener made of a function, for a part that guards its own lifetime in it.
class HistoryChangeCallback final : public HistoryChangeListener {
public:
    explicit HistoryChangeCallback(std::function<void(const HistoryChange&)> changed) : changed_(std::move(changed)) {}
    void historyDidChange(const HistoryChange& change) override {
        if (changed_) changed_(change);
    }

private:
    std::function<void(const HistoryChange&)> changed_;
};

} // namespace velmora
