/*
 * Maps each clip id to its position in a shared list, so a lookup hands out a pointer into that
 * list, good for as long as the list is held.
 */
#include "app/history/LoadedClipsByID.hpp"

#include <utility>

namespace velmora {

LoadedClipsByID::LoadedClipsByID(std::shared_ptr<const List> clips) : clips_(std::move(clips)) {
    if (!clips_) return;
    positions_.reserve(clips_->size());
    for (std::size_t position = 0; position < clips_->size(); ++position) {
        // emplace keeps an entry that is already there: for the ids a, b, a the key a stays at
        // position 0.
        positions_.emplace((*clips_)[position].id, static_cast<std::uint32_t>(position));
    }
}

std::shared_ptr<const LoadedClipsByID> LoadedClipsByID::of(List clips) {
    return std::make_shared<const LoadedClipsByID>(std::make_shared<const List>(std::move(clips)));
}

const VelmoraItem* LoadedClipsByID::find(std::string_view id) const {
    const auto found = positions_.find(id);
    return found == positions_.end() ? nullptr : &(*clips_)[found->second];
}

void LoadedClipsByID::forEach(const std::function<void(const VelmoraItem&)>& visit) const {
    for (const auto& [id, position] : positions_) visit((*clips_)[position]);
}

} // namespace velmora
