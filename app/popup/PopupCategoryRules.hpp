#pragma once

#include "app/intelligence/categories/SmartCategoryMatcher.hpp"

namespace velmora {

// The user's category rules as the popup reads them: the store's rules grouped
// by category, in rule order.
using PopupCategoryRules = SmartCategoryMatcher;

} // namespace velmora
