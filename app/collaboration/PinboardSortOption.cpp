/*
 * Gives each sort option its picker text.
 */
#include "app/collaboration/PinboardSortOption.hpp"

namespace velmora {

std::string_view label(PinboardSortOption option) {
    switch (option) {
    case PinboardSortOption::name:
        return "Name";
    case PinboardSortOption::lastModified:
        return "Last Modified";
    case PinboardSortOption::created:
        return "Created";
    case PinboardSortOption::memberCount:
        return "Members";
    case PinboardSortOption::itemCount:
        return "Items";
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // about an unhandled option.
    return "Name";
}

} // namespace velmora
