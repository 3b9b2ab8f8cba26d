#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_set>

namespace velmora {

// A set of strings that only grows, kept on memory of its own: its nodes and texts are carved from
// blocks of `firstBlockBytes` and up, each above the allocator's threshold for a mapping of its
// own, so none of it lies in the heap between the records the history keeps. An import fills such
// sets with an id and a content hash for every clip (some 25 MiB at 100,000) while it lists the
// rows the history then keeps; on the heap those strings would leave, once freed, pages that stay
// resident because a kept record lies in each. Here every block goes back to the system whole when
// the set goes. Not copyable; a set moved from is only to be destroyed.
class ImportStringSet {
public:
    static constexpr std::size_t firstBlockBytes = 256 * 1024;

    ImportStringSet() = default;
    ImportStringSet(ImportStringSet&&) = default;
    // Assigning would free the blocks the assigned set's strings were just moved into.
    ImportStringSet& operator=(ImportStringSet&&) = delete;
    ImportStringSet(const ImportStringSet&) = delete;
    ImportStringSet& operator=(const ImportStringSet&) = delete;

    bool contains(std::string_view text) const { return strings_.contains(text); }
    void insert(std::string_view text) { strings_.emplace(text); }
    std::size_t size() const { return strings_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };

    // Declared before the set that lives in it, so that it goes after the set.
    std::unique_ptr<std::pmr::monotonic_buffer_resource> memory_ =
        std::make_unique<std::pmr::monotonic_buffer_resource>(firstBlockBytes);
    std::pmr::unordered_set<std::pmr::string, Hash, std::equal_to<>> strings_{memory_.get()};
};

} // namespace velmora
