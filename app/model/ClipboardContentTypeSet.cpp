#include "app/model/ClipboardContentTypeSet.hpp"

#include <bit>

namespace velmora {

ClipboardContentTypeSet::ClipboardContentTypeSet(std::initializer_list<ClipboardContentType> types) {
    for (ClipboardContentType type : types) {
        insert(type);
    }
}

std::size_t ClipboardContentTypeSet::size() const { return static_cast<std::size_t>(std::popcount(bits_)); }

std::vector<ClipboardContentType> ClipboardContentTypeSet::members() const {
    std::vector<ClipboardContentType> result;
    for (ClipboardContentType type : allClipboardContentTypes) {
        if (contains(type)) {
            result.push_back(type);
        }
    }
    return result;
}

} // namespace velmora
