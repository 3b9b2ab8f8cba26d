#pragma once

#include "app/model/ClipboardContentType.hpp"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace velmora {

// A set of content types. Members are always listed in declaration order, so every
// record that writes a set writes it in the same order on every run.
class ClipboardContentTypeSet {
public:
    ClipboardContentTypeSet() = default;
    ClipboardContentTypeSet(std::initializer_list<ClipboardContentType> types);
    template <typename Range>
    static ClipboardContentTypeSet fromRange(const Range& types) {
        ClipboardContentTypeSet set;
        for (ClipboardContentType type : types) {
            set.insert(type);
        }
        return set;
    }

    bool contains(ClipboardContentType type) const { return (bits_ & bit(type)) != 0; }
    void insert(ClipboardContentType type) { bits_ = static_cast<std::uint16_t>(bits_ | bit(type)); }
    void erase(ClipboardContentType type) { bits_ = static_cast<std::uint16_t>(bits_ & ~bit(type)); }
    bool empty() const { return bits_ == 0; }
    // Whether the two sets share a member.
    bool intersects(const ClipboardContentTypeSet& other) const { return (bits_ & other.bits_) != 0; }
    std::size_t size() const;

    // The members in declaration order.
    std::vector<ClipboardContentType> members() const;

    bool operator==(const ClipboardContentTypeSet&) const = default;

private:
    static std::uint16_t bit(ClipboardContentType type) {
        return static_cast<std::uint16_t>(1u << static_cast<unsigned>(type));
    }

    std::uint16_t bits_ = 0;
};

// The type that represents a set of content types in lists: the first of text, image,
// file, color, rtf, html, custom the set holds, else the set's first member, else unknown.
ClipboardContentType primaryContentType(const ClipboardContentTypeSet& types);

} // namespace velmora
