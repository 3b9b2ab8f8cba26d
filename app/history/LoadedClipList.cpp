#include "app/history/LoadedClipList.hpp"

#include <algorithm>
#include <atomic>

namespace velmora {

std::shared_ptr<const LoadedClipList::List> LoadedClipList::current(const std::deque<VelmoraItem>& clips,
                                                                     std::uint64_t revision,
                                                                     const TouchedSince& touchedSince) {
    if (list_ && revision == revision_) return list_;
    std::optional<List> next;
    if (list_ && touchedSince) {
        const auto touched = touchedSince(revision_);
        if (touched && touched->size() <= mostTouched) {
            // Only this holder left: the clips are moved over, not copied. The
            // count cannot grow meanwhile: lists are handed out only here, on
            // the history's thread. The count is read relaxed; the fence orders
            // the moves after the last reads of a reader on another thread that
            // let the list go (its release of the count). ThreadSanitizer cannot
            // follow a fence, so under it the clips are always copied, which
            // needs no ordering.
#if defined(__SANITIZE_THREAD__)
            const bool mayMove = false;
#else
            const bool mayMove = list_.use_count() == 1;
            if (mayMove) std::atomic_thread_fence(std::memory_order_acquire);
#endif
            std::int64_t copied = 0;
            next = updated(*list_, clips, *touched, mayMove, copied);
            if (next) {
                ++work_.updates;
                work_.clipsCopiedByUpdates += copied;
            }
        }
    }
    if (!next) {
        next.emplace(clips.begin(), clips.end());
        ++work_.wholeCopies;
    }
    list_ = std::make_shared<List>(std::move(*next));
    revision_ = revision;
    return list_;
}

std::optional<LoadedClipList::List> LoadedClipList::updated(List& was, const std::deque<VelmoraItem>& clips,
                                                            const std::vector<std::string>& touched, bool mayMove,
                                                            std::int64_t& copied) {
    const auto isTouched = [&touched](const std::string& id) {
        return std::find(touched.begin(), touched.end(), id) != touched.end();
    };
    // Check first, so that a list held by this holder alone is moved from only once the update is sure.
    std::size_t at = 0;
    for (const VelmoraItem& clip : clips) {
        if (isTouched(clip.id)) continue;
        while (at < was.size() && isTouched(was[at].id)) ++at;
        // An untouched clip must be the next untouched one of the list as it was.
        if (at == was.size() || was[at].id != clip.id) return std::nullopt;
        ++at;
    }
    while (at < was.size() && isTouched(was[at].id)) ++at;
    if (at != was.size()) return std::nullopt;

    List next;
    next.reserve(clips.size());
    at = 0;
    for (const VelmoraItem& clip : clips) {
        if (isTouched(clip.id)) {
            next.push_back(clip);
            ++copied;
            continue;
        }
        while (isTouched(was[at].id)) ++at;
        if (mayMove) {
            next.push_back(std::move(was[at]));
        } else {
            next.push_back(was[at]);
        }
        ++at;
    }
    return next;
}

} // namespace velmora
