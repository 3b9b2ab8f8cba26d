#pragma once

#include "app/model/VelmoraItem.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora {

// The loaded clips of one list revision found by id: an index over a shared
// list that nobody changes while it is held, so a reader on another thread
// sees the clips as they were when it was made, and no clip is copied for it.
// An id the list holds twice is found at its first place.
class LoadedClipsByID {
public:
    using List = std::vector<VelmoraItem>;

    LoadedClipsByID() = default;
    explicit LoadedClipsByID(std::shared_ptr<const List> clips);
    // An index over its own list (for a reader that does not take it from the history).
    static std::shared_ptr<const LoadedClipsByID> of(List clips);

    // The clip of this id; none when no loaded clip has it.
    const VelmoraItem* find(std::string_view id) const;
    bool contains(std::string_view id) const { return positions_.contains(id); }
    // How many ids the list holds.
    std::size_t size() const { return positions_.size(); }
    // Each id's clip once, in no particular order.
    void forEach(const std::function<void(const VelmoraItem&)>& visit) const;

private:
    std::shared_ptr<const List> clips_;
    // The keys view the ids held by `clips_`, which never change while it is held.
    std::unordered_map<std::string_view, std::uint32_t> positions_;
};

} // namespace velmora
