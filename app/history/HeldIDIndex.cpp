#include "app/history/HeldIDIndex.hpp"

#include <algorithm>
#include <bit>
#include <functional>

namespace velmora {

namespace {

// At most half the slots are taken: a probe ends within a few slots.
std::size_t heldIDSlotsFor(std::size_t expected) { return std::bit_ceil(std::max<std::size_t>(16, 2 * expected)); }

} // namespace

HeldIDIndex::HeldIDIndex(std::size_t expected) : slots_(heldIDSlotsFor(expected), nullptr) {}

std::size_t HeldIDIndex::slotOf(std::string_view id) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = std::hash<std::string_view>{}(id) & mask;
    while (slots_[slot] != nullptr && std::string_view(*slots_[slot]) != id) slot = (slot + 1) & mask;
    return slot;
}

void HeldIDIndex::add(const std::string& id) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    const std::size_t slot = slotOf(id);
    if (slots_[slot] != nullptr) return;
    slots_[slot] = &id;
    ++count_;
}

bool HeldIDIndex::contains(std::string_view id) const { return slots_[slotOf(id)] != nullptr; }

void HeldIDIndex::grow() {
    std::vector<const std::string*> old(2 * slots_.size(), nullptr);
    old.swap(slots_);
    for (const std::string* id : old) {
        if (id != nullptr) slots_[slotOf(*id)] = id;
    }
}

} // namespace velmora
