/*
 * Ties each preview to its id being wanted, so a result is stored only between want and disappear.
 */
#include "app/settings/RecentlyDeletedPreviews.hpp"

namespace velmora {

const RecentlyDeletedPreviews::Preview* RecentlyDeletedPreviews::preview(const std::string& id) const {
    // The returned pointer leads into shown_ and dangles once disappear erases that id.
    const auto found = shown_.find(id);
    return found == shown_.end() ? nullptr : &found->second;
}

void RecentlyDeletedPreviews::finish(const std::string& id, std::optional<Preview> preview) {
    if (!preview || !wanted_.contains(id)) return;
    shown_.insert_or_assign(id, std::move(*preview));
    if (onShownChange_) onShownChange_(id);
}

void RecentlyDeletedPreviews::disappear(const std::string& id) {
    wanted_.erase(id);
    shown_.erase(id);
    if (onShownChange_) onShownChange_(id);
}

} // namespace velmora
