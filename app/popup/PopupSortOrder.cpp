/*
 * Gives each sort order its text and its comparison for unpinned clips. Parsing goes back through
 * rawValue over allPopupSortOrders, so a new order must be listed there, as well as in both
 * switches, to be recognised.
 */
#include "app/popup/PopupSortOrder.hpp"

#include "app/model/VelmoraItem.hpp"

namespace velmora {

std::string_view rawValue(PopupSortOrder order) {
    switch (order) {
    case PopupSortOrder::dateDescending: return "Newest First";
    case PopupSortOrder::dateAscending: return "Oldest First";
    case PopupSortOrder::sizeDescending: return "Largest First";
    case PopupSortOrder::sizeAscending: return "Smallest First";
    case PopupSortOrder::useDescending: return "Most Used";
    }
    // Reached only by a value outside the named orders, which falls back to the first text.
    return "Newest First";
}

std::optional<PopupSortOrder> popupSortOrderFromRawValue(std::string_view raw) {
    for (PopupSortOrder order : allPopupSortOrders) {
        if (rawValue(order) == raw) return order;
    }
    return std::nullopt;
}

PopupItemOrdering unpinnedPrecedes(PopupSortOrder order) {
    switch (order) {
    // An empty function: the caller must test it first, since invoking it throws
    // std::bad_function_call.
    case PopupSortOrder::dateDescending: return nullptr;
    case PopupSortOrder::dateAscending:
        return [](const VelmoraItem& a, const VelmoraItem& b) {
            if (a.timestamp != b.timestamp) return a.timestamp < b.timestamp;
            // The id keeps the order of equal clips repeatable even under a sort that is not
            // stable.
            return a.id < b.id;
        };
    case PopupSortOrder::sizeDescending:
        return [](const VelmoraItem& a, const VelmoraItem& b) {
            if (a.size != b.size) return a.size > b.size;
            return a.id < b.id;
        };
    case PopupSortOrder::sizeAscending:
        return [](const VelmoraItem& a, const VelmoraItem& b) {
            if (a.size != b.size) return a.size < b.size;
            return a.id < b.id;
        };
    case PopupSortOrder::useDescending:
        return [](const VelmoraItem& a, const VelmoraItem& b) {
            if (a.accessCount != b.accessCount) return a.accessCount > b.accessCount;
            // For two clips used 5 times each, the later timestamp goes first, and the id decides
            // if that ties too.
            if (a.timestamp != b.timestamp) return a.timestamp > b.timestamp;
            return a.id < b.id;
        };
    }
    return nullptr;
}

} // namespace velmora
