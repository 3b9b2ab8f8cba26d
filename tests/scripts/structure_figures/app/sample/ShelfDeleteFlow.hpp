#pragma once

#include "app/sample/Shelf.hpp"

#include <memory>

namespace sample {

// A flow that holds its owner through a weak pointer: a part holding its owner all the same.
class ShelfDeleteFlow {
public:
    explicit ShelfDeleteFlow(std::weak_ptr<Shelf> owner) : owner_(std::move(owner)) {}
    void run() {
        if (auto shelf = owner_.lock()) shelf->refresh();
    }

private:
    std::weak_ptr<Shelf> owner_;
};

} // namespace sample
