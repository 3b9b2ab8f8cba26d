#include "app/model/ClipByteCount.hpp"

#include "app/model/VelmoraItem.hpp"

#include <algorithm>

namespace velmora {

std::int64_t shownByteCount(const VelmoraItem& item) {
    const bool isItsText = !item.contentTypes.contains(ClipboardContentType::image) &&
                           !item.contentTypes.contains(ClipboardContentType::file);
    if (isItsText && !item.content.empty()) return static_cast<std::int64_t>(item.content.size());
    return std::max<std::int64_t>(item.size, 0);
}

} // namespace velmora
