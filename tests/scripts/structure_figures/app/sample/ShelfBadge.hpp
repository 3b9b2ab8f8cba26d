#pragma once

#include <functional>
#include <utility>

namespace sample {

// Its closure captures no owner (Shelf+Build.hpp): it holds nothing of the shelf and is not counted.
class ShelfBadge {
public:
    explicit ShelfBadge(std::function<int()> limit) : limit_(std::move(limit)) {}
    bool full(int count) const { return count >= limit_(); }

private:
    std::function<int()> limit_;
};

} // namespace sample
