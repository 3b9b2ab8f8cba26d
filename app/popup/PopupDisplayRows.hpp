#pragma once

#include "app/model/VelmoraItem.hpp"

#include <vector>

namespace velmora {

// The popup's rows as observers see them: equal only when every field of
// every row is equal (a clip alone compares by its id).
struct PopupDisplayRows {
    std::vector<VelmoraItem> rows;

    bool operator==(const PopupDisplayRows& other) const;
};

} // namespace velmora
