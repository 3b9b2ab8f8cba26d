/*
 * Builds a shelf with its parts, handing most of them a way back to it: a reference, a pointer or
 * closures over this.
 */
#pragma once

// The shelf's definitions, as its source file would hold them.
#include "app/sample/Shelf.hpp"
#include "app/sample/ShelfBadge.hpp"
#include "app/sample/ShelfDeleteFlow.hpp"
#include "app/sample/ShelfEditor.hpp"
#include "app/sample/ShelfListPane.hpp"
#include "app/sample/ShelfSearchFlow.hpp"

namespace sample {

inline Shelf::Shelf()
    : listPane_(std::make_unique<ShelfListPane>(*this)),
      editor_(std::make_unique<ShelfEditor>(this)),
      badge_(std::make_unique<ShelfBadge>([limit = 9] { return limit; })),
      storeHost_(std::make_unique<StoreHost>(*this)) {
    ShelfSearchFlow::Hooks hooks;
    hooks.count = [this] { return count_; };
    hooks.refresh = [this] { refresh(); };
    searchFlow_ = std::make_unique<ShelfSearchFlow>(std::move(hooks));
}

// Defaulted here, where the parts are complete types that unique_ptr can delete.
inline Shelf::~Shelf() = default;

inline void Shelf::refresh() {
    // Made on the first refresh, not in the constructor, where weak_from_this would still be
    // empty.
    if (!deleteFlow_) deleteFlow_ = std::make_unique<ShelfDeleteFlow>(weak_from_this());
    ++count_;
}

} // namespace sample
