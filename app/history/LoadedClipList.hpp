#pragma once

#include "app/model/VelmoraItem.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The loaded clips as one list that readers off the history's own deque share:
// the popup's builds and its keyword index, and the stored history's paging and
// search (through LoadedClipsByID). It is kept for the history's list revision
// it was made at. When the
// history's list changes, the list is brought up to date from what the change
// touched: the clips it added or changed are copied from the history, every
// other clip is moved over from the list as it was, in place when no reader
// holds that list any more. A list some reader still holds is never changed;
// when what changed is not known, the list is copied whole again. Either way
// the list equals the history's clips, field by field and in order.
class LoadedClipList {
public:
    using List = std::vector<VelmoraItem>;
    // The ids touched since a revision, or none when that is not known.
    using TouchedSince = std::function<std::optional<std::vector<std::string>>(std::uint64_t)>;

    // How a list was last made, for tests and benchmarks.
    struct Work {
        std::int64_t wholeCopies = 0;
        std::int64_t updates = 0;
        // Clips copied from the history by updates (added or changed ones).
        std::int64_t clipsCopiedByUpdates = 0;
    };

    // The list for the history's clips at `revision`.
    std::shared_ptr<const List> current(const std::deque<VelmoraItem>& clips, std::uint64_t revision,
                                        const TouchedSince& touchedSince);
    bool holdsList() const { return list_ != nullptr; }
    std::uint64_t revision() const { return revision_; }
    const Work& work() const { return work_; }

private:
    // Past this many touched ids the list is copied whole, which costs no more.
    static constexpr std::size_t mostTouched = 16;

    // The list brought up to date, or none when the ids do not tell how.
    static std::optional<List> updated(List& was, const std::deque<VelmoraItem>& clips,
                                       const std::vector<std::string>& touched, bool mayMove,
                                       std::int64_t& copied);

    std::shared_ptr<List> list_;
    std::uint64_t revision_ = 0;
    Work work_;
};

} // namespace velmora
