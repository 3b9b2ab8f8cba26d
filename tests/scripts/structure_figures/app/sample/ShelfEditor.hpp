#pragma once

#include "app/sample/Shelf.hpp"

#include <string>

namespace sample {

// A part with state of its own that still holds its owner.
class ShelfEditor {
public:
    explicit ShelfEditor(Shelf* owner) : owner_(owner) {}
    void type(char c) { draft_ += c; }
    void commit() { owner_->refresh(); }

private:
    Shelf* owner_;
    std::string draft_;
};

} // namespace sample
