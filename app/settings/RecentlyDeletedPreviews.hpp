#pragma once

#include "app/history/HistoryRemoval.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace velmora {

// The text previews of the Recently Deleted rows on screen, one store per showing of the
// sheet. A row's clear text is kept only while its row is visible: `disappear` forgets it at
// once, and a read that comes back after its row left the screen is dropped by `finish`.
// Only `shown` is observed (through the change handler); registering and forgetting `wanted`
// ids tells no one. Main thread only.
class RecentlyDeletedPreviews {
public:
    using Preview = HistoryRemoval::RecentlyDeletedPreview;

    const std::map<std::string, Preview>& shown() const { return shown_; }
    const std::set<std::string>& wanted() const { return wanted_; }
    // The preview shown for `id`, or none.
    const Preview* preview(const std::string& id) const;

    // A row came on screen and asked for its preview.
    void want(const std::string& id) { wanted_.insert(id); }
    // Stores a read's result under `id` when there is one and the row still wants it.
    void finish(const std::string& id, std::optional<Preview> preview);
    // The row left the screen: forgets the id and its preview (the handler is told either way).
    void disappear(const std::string& id);

    // Told the id whose entry of `shown` changed (or may have). One handler; setting replaces it.
    void setShownChangeHandler(std::function<void(const std::string&)> handler) { onShownChange_ = std::move(handler); }

private:
    std::map<std::string, Preview> shown_;
    std::set<std::string> wanted_;
    std::function<void(const std::string&)> onShownChange_;
};

} // namespace velmora
