#pragma once

namespace velmora {

// The collaboration introduction sheet's size, in points: the window that holds it, the sheet
// itself and the pages laid out to its width all take it from here.
struct CollaborationSheetSize {
    static constexpr int width = 560;
    static constexpr int height = 520;
};

} // namespace velmora
