#pragma once

#include "app/sample/Shelf.hpp"

namespace sample {

// A friend pane that holds its owner by reference and forwards to it: a part holding its owner.
class ShelfListPane {
public:
    explicit ShelfListPane(Shelf& owner) : owner_(owner) {}
    int rows() const { return owner_.count_; }
    void reload() { owner_.refresh(); }

private:
    Shelf& owner_;
};

} // namespace sample
