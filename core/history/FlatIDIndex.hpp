#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// Records by their string id, in one flat array: a slot per record holds
// only the record's handle (a pointer to it), and a byte beside it holds a
// few bits of the id's hash. The id itself is read from the record through
// `IDOf`, so no key is copied and no node is allocated per record: at
// 100,000 records a slot costs its handle and a byte, not a heap node.
//
// Open addressing with linear probing, at most 7/8 full; taking a record out
// moves the rest of its run back, so no markers of removed records build up.
// A handle is empty when it converts to false; the handles held are never
// empty, and the id of a held record must not change while it is held.
// `IDOf` may carry what it reads the id through (a list that the handles are
// positions in, say): the index keeps one, copied and moved with it.
template <typename Handle, typename IDOf>
class FlatIDIndex {
public:
    FlatIDIndex() = default;
    explicit FlatIDIndex(IDOf idOf) : idOf_(std::move(idOf)) {}
    FlatIDIndex(const FlatIDIndex&) = default;
    FlatIDIndex& operator=(const FlatIDIndex&) = default;
    // An index moved from is left empty.
    FlatIDIndex(FlatIDIndex&& other) noexcept
        : idOf_(other.idOf_), tags_(std::move(other.tags_)), slots_(std::move(other.slots_)),
          size_(std::exchange(other.size_, 0)) {
        other.tags_.clear();
        other.slots_.clear();
    }
    FlatIDIndex& operator=(FlatIDIndex&& other) noexcept {
        if (this == &other) return *this;
        idOf_ = other.idOf_;
        tags_ = std::move(other.tags_);
        slots_ = std::move(other.slots_);
        size_ = std::exchange(other.size_, 0);
        other.tags_.clear();
        other.slots_.clear();
        return *this;
    }

    // Reads the ids through `idOf` from now on: the same records, reached another way.
    void setIDOf(IDOf idOf) { idOf_ = std::move(idOf); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Takes every record out and gives the slots back.
    void clear() {
        std::vector<std::uint8_t>().swap(tags_);
        std::vector<Handle>().swap(slots_);
        size_ = 0;
    }

    // Takes every record out and keeps the slots for the next ones.
    void clearKeepingRoom() {
        std::fill(tags_.begin(), tags_.end(), std::uint8_t{0});
        std::fill(slots_.begin(), slots_.end(), Handle{});
        size_ = 0;
    }

    // Makes room for `count` records, so that adding up to that many moves none.
    void reserve(std::size_t count) {
        const std::size_t capacity = capacityFor(count);
        if (capacity > slots_.size()) rehash(capacity);
    }

    // The handle held for `id`, or null.
    const Handle* find(std::string_view id) const {
        if (slots_.empty()) return nullptr;
        const std::size_t slot = probe(id, hashOf(id));
        return tags_[slot] == 0 ? nullptr : &slots_[slot];
    }
    // The same, to put another record of the same id in the handle's place.
    Handle* find(std::string_view id) {
        return const_cast<Handle*>(static_cast<const FlatIDIndex&>(*this).find(id));
    }
    bool contains(std::string_view id) const { return find(id) != nullptr; }

    // Adds `handle` unless a record of its id is held already. Returns the
    // handle held for the id and whether it is the one just added; the caller
    // may put another record of the same id in its place.
    std::pair<Handle*, bool> insert(Handle handle) {
        if (capacityFor(size_ + 1) > slots_.size()) rehash(std::max(capacityFor(size_ + 1), slots_.size() * 2));
        const auto& idText = idOf_(handle);
        const std::string_view id = idText;
        const std::size_t hash = hashOf(id);
        const std::size_t slot = probe(id, hash);
        if (tags_[slot] != 0) return {&slots_[slot], false};
        tags_[slot] = tagOf(hash);
        slots_[slot] = std::move(handle);
        ++size_;
        return {&slots_[slot], true};
    }

    // Takes out the record of `id`: its handle, or an empty one when none is held.
    Handle erase(std::string_view id) {
        if (slots_.empty()) return Handle{};
        std::size_t hole = probe(id, hashOf(id));
        if (tags_[hole] == 0) return Handle{};
        Handle taken = std::move(slots_[hole]);
        const std::size_t mask = slots_.size() - 1;
        // Each later record of the run moves into the hole unless the hole
        // lies before its own home slot (then a lookup would stop short of it).
        for (std::size_t next = (hole + 1) & mask; tags_[next] != 0; next = (next + 1) & mask) {
            const std::size_t home = hashOf(idOf_(slots_[next])) & mask;
            if (((next - home) & mask) < ((next - hole) & mask)) continue;
            tags_[hole] = tags_[next];
            slots_[hole] = std::move(slots_[next]);
            hole = next;
        }
        tags_[hole] = 0;
        slots_[hole] = Handle{};
        --size_;
        return taken;
    }

    // Calls `body` with each handle held, in no particular order.
    template <typename Body>
    void forEach(Body&& body) const {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (tags_[i] != 0) body(slots_[i]);
        }
    }

private:
    static std::size_t hashOf(std::string_view id) { return std::hash<std::string_view>{}(id); }
    // The top seven bits of the hash with the high bit set: never 0, the mark of a free slot.
    static std::uint8_t tagOf(std::size_t hash) {
        return static_cast<std::uint8_t>(0x80U | (hash >> (std::numeric_limits<std::size_t>::digits - 7)));
    }
    // The smallest power of two, 16 at least, that holds `count` records at most 7/8 full.
    static std::size_t capacityFor(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity - capacity / 8 < count) capacity *= 2;
        return capacity;
    }

    // The slot holding `id`, else the free slot where its run ends. There is
    // always a free slot: the table is never full.
    std::size_t probe(std::string_view id, std::size_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        const std::uint8_t tag = tagOf(hash);
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            if (tags_[slot] == 0) return slot;
            if (tags_[slot] == tag && idOf_(slots_[slot]) == id) return slot;
        }
    }

    void rehash(std::size_t capacity) {
        std::vector<std::uint8_t> grownTags(capacity, 0);
        std::vector<Handle> grownSlots(capacity);
        const std::size_t mask = capacity - 1;
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (tags_[i] == 0) continue;
            std::size_t slot = hashOf(idOf_(slots_[i])) & mask;
            while (grownTags[slot] != 0) slot = (slot + 1) & mask;
            grownTags[slot] = tags_[i];
            grownSlots[slot] = std::move(slots_[i]);
        }
        tags_ = std::move(grownTags);
        slots_ = std::move(grownSlots);
    }

    [[no_unique_address]] IDOf idOf_{};
    std::vector<std::uint8_t> tags_;
    std::vector<Handle> slots_;
    std::size_t size_ = 0;
};

} // namespace velmora
