/*
 * Collects the pasteboard's types into a set, so duplicates collapse and the pasteboard's order is
 * lost.
 */
#include "app/capture/DeclaredPasteboardTypes.hpp"

namespace velmora {

DeclaredPasteboardTypes DeclaredPasteboardTypes::of(const Pasteboard& pasteboard) {
    DeclaredPasteboardTypes declared;
    for (auto& type : pasteboard.types()) declared.types.insert(std::move(type));
    return declared;
}

} // namespace velmora
