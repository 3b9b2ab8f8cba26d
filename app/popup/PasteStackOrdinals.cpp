/*
 * Numbers the stack's entries in the order pastes take them, and keeps one number per clip.
 */
#include "app/popup/PasteStackOrdinals.hpp"

namespace velmora {

PasteStackOrdinals PasteStackOrdinals::resolve(const std::vector<PasteStackSource::Entry>& entries, bool newestFirst) {
    PasteStackOrdinals ordinals;
    int position = 0;
    auto number = [&](const PasteStackSource::Entry& entry) {
        // Duplicates use up a position too: A, B, A, C gives A=1, B=2, C=4, because emplace
        // ignores A's second number.
        ++position;
        ordinals.ordinalByItemID.emplace(entry.id, position);
    };
    if (newestFirst) {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) number(*it);
    } else {
        for (const auto& entry : entries) number(entry);
    }
    return ordinals;
}

} // namespace velmora
