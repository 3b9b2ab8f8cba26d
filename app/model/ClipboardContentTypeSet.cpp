/*
 * Fills and lists a set kept as one bit per type, and picks the single type that stands for it.
 * Inserting a type twice changes nothing, and the order of insertion is not kept.
 */
#include "app/model/ClipboardContentTypeSet.hpp"

#include <array>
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
    // Walking the full list instead of the bits is what gives the declaration order.
    for (ClipboardContentType type : allClipboardContentTypes) {
        if (contains(type)) {
            result.push_back(type);
        }
    }
    return result;
}

ClipboardContentType primaryContentType(const ClipboardContentTypeSet& types) {
    static constexpr std::array<ClipboardContentType, 7> priority = {
        ClipboardContentType::text,  ClipboardContentType::image, ClipboardContentType::file,
        ClipboardContentType::color, ClipboardContentType::rtf,   ClipboardContentType::html,
        ClipboardContentType::custom,
    };
    for (ClipboardContentType type : priority) {
        if (types.contains(type)) {
            return type;
        }
    }
    // Only a set without a priority type gets here: webLink with richText gives richText, which is
    // declared first.
    if (!types.empty()) {
        return types.members().front();
    }
    return ClipboardContentType::unknown;
}

} // namespace velmora
