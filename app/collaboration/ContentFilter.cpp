/*
 * Names the filter choices for a picker and decides whether one clip passes a choice at a given
 * moment. Both functions are pure, with the time passed in by the caller.
 */
#include "app/collaboration/ContentFilter.hpp"

namespace velmora {

std::string_view label(ContentFilter filter) {
    switch (filter) {
    case ContentFilter::all: return "All";
    case ContentFilter::text: return "Text";
    case ContentFilter::images: return "Images";
    case ContentFilter::files: return "Files";
    case ContentFilter::recent: return "Recent";
    case ContentFilter::pinned: return "Pinned";
    }
    return "All";
}

bool passes(ContentFilter filter, const VelmoraItem& item, Date now) {
    switch (filter) {
    case ContentFilter::all: return true;
    case ContentFilter::text: return item.contentTypes.contains(ClipboardContentType::text);
    case ContentFilter::images: return item.contentTypes.contains(ClipboardContentType::image);
    case ContentFilter::files: return item.contentTypes.contains(ClipboardContentType::file);
    // With `now` at 1,000,000 seconds the bound is 913,600: a clip stamped 913,600 fails and one
    // at 913,601 passes. Timestamps later than `now` pass too.
    case ContentFilter::recent:
        return item.timestamp.timeIntervalSinceReferenceDate() >
               now.timeIntervalSinceReferenceDate() - recentContentWindowSeconds;
    case ContentFilter::pinned: return item.isPinned;
    }
    return true;
}

} // namespace velmora
