#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Whether an id is among a set of ids, asked without a string or a node for each: the ids'
// characters sit end to end in one buffer and an open-addressed table holds their places. A
// launch asks it of every payload file in the folder, against every row the read holds; its
// few large blocks go back to the system as soon as it is done.
class HeldIDIndex {
public:
    explicit HeldIDIndex(std::size_t expected);
    HeldIDIndex(const HeldIDIndex&) = delete;
    HeldIDIndex& operator=(const HeldIDIndex&) = delete;

    void add(std::string_view id);
    bool contains(std::string_view id) const;
    // Where `id` was added among the ids, counting from 0 in the order of their first adding;
    // none when it never was.
    std::optional<std::size_t> entryOf(std::string_view id) const;
    // The id added `entry`-th (below size()).
    std::string_view idAt(std::size_t entry) const;
    std::size_t size() const { return starts_.size() - 1; }

private:
    std::size_t slotOf(std::string_view id) const;
    void grow();

    std::string text_;
    // Where each id starts in `text_`, and one past the last.
    std::vector<std::uint32_t> starts_{0};
    // 0: empty; otherwise the id's entry + 1.
    std::vector<std::uint32_t> slots_;
};

} // namespace velmora
