/*
 * Stores ids end to end in text_, with starts_ marking their bounds and slots_ hashing to them by
 * linear probing. add, contains and entryOf share slotOf, which returns the id's slot or the empty
 * one where it belongs. add may move the buffer, so a view from idAt must not be kept across it.
 */
#include "app/history/HeldIDIndex.hpp"

#include <algorithm>
#include <bit>
#include <functional>

namespace velmora {

namespace {

// At most half the slots are taken: a probe ends within a few slots.
std::size_t heldIDSlotsFor(std::size_t expected) { return std::bit_ceil(std::max<std::size_t>(16, 2 * expected)); }

// A clip id is 36 characters.
constexpr std::size_t heldIDTypicalLength = 36;

} // namespace

HeldIDIndex::HeldIDIndex(std::size_t expected) : slots_(heldIDSlotsFor(expected), 0) {
    text_.reserve(expected * heldIDTypicalLength);
    starts_.reserve(expected + 1);
}

std::string_view HeldIDIndex::idAt(std::size_t entry) const {
    return std::string_view(text_).substr(starts_[entry], starts_[entry + 1] - starts_[entry]);
}

std::size_t HeldIDIndex::slotOf(std::string_view id) const {
    // The slot count is a power of two, at first and after doubling, so the mask replaces a
    // modulo.
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = std::hash<std::string_view>{}(id) & mask;
    while (slots_[slot] != 0 && idAt(slots_[slot] - 1) != id) slot = (slot + 1) & mask;
    return slot;
}

void HeldIDIndex::add(std::string_view id) {
    // Keeps an empty slot for slotOf to stop at: with 16 slots, the ninth id (18 > 16) doubles
    // them. Growing comes before slotOf because it moves the slots.
    if (2 * (size() + 1) > slots_.size()) grow();
    const std::size_t slot = slotOf(id);
    if (slots_[slot] != 0) return;
    text_.append(id);
    starts_.push_back(static_cast<std::uint32_t>(text_.size()));
    // starts_ has already grown, so size() is this id's entry + 1, leaving 0 to mean empty.
    slots_[slot] = static_cast<std::uint32_t>(size());
}

bool HeldIDIndex::contains(std::string_view id) const { return slots_[slotOf(id)] != 0; }

std::optional<std::size_t> HeldIDIndex::entryOf(std::string_view id) const {
    const std::uint32_t entry = slots_[slotOf(id)];
    if (entry == 0) return std::nullopt;
    return entry - 1;
}

void HeldIDIndex::grow() {
    std::vector<std::uint32_t> old(2 * slots_.size(), 0);
    old.swap(slots_);
    // Entries are placed again from their text under the new mask; their numbers stay the same, so
    // entryOf answers as before.
    for (const std::uint32_t entry : old) {
        if (entry != 0) slots_[slotOf(idAt(entry - 1))] = entry;
    }
}

} // namespace velmora
