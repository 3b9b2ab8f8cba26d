#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Whether an id is among a set of ids whose strings the caller keeps alive, asked
// without a copy of any of them: one table of pointers, open-addressed. A launch
// asks it of every payload file in the folder, against every row the read holds.
class HeldIDIndex {
public:
    explicit HeldIDIndex(std::size_t expected);
    HeldIDIndex(const HeldIDIndex&) = delete;
    HeldIDIndex& operator=(const HeldIDIndex&) = delete;

    // `id` must outlive the index.
    void add(const std::string& id);
    bool contains(std::string_view id) const;
    std::size_t size() const { return count_; }

private:
    std::size_t slotOf(std::string_view id) const;
    void grow();

    std::vector<const std::string*> slots_;
    std::size_t count_ = 0;
};

} // namespace velmora
