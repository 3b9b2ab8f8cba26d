#pragma once

#include <cstdint>
#include <cstddef>
#include <utility>
#include <vector>

namespace velmora {

// Appends `element` and keeps only the newest `limit` entries, in their order:
// the oldest are dropped from the front. A limit of 0 (or below) leaves the
// list empty.
template <typename Element>
void appendBounded(Element element, std::vector<Element>& list, std::int64_t limit) {
    list.push_back(std::move(element));
    const auto keep = static_cast<std::size_t>(limit < 0 ? 0 : limit);
    if (list.size() <= keep) return;
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - keep));
}

} // namespace velmora
