/*
 * Hands both row lists to the list builder's comparison, which decides their equality.
 */
#include "app/popup/PopupDisplayRows.hpp"

#include "app/popup/PopupDisplayListBuilder.hpp"

namespace velmora {

bool PopupDisplayRows::operator==(const PopupDisplayRows& other) const {
    return PopupDisplayListBuilder::rowsEqual(rows, other.rows);
}

} // namespace velmora
