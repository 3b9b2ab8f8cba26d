#pragma once

#include <array>

namespace velmora {

// Diagnostics only: counts the highlight moves made while the popup's actions
// are shown, by what moved them, and logs one summary line when the actions
// close. Nothing depends on its figures.
class PopupHighlightTiming {
public:
    enum class Source { pointer, keys, menuPointer, menuKeys, list };

    void highlightMoved(Source source) { ++moves_[static_cast<std::size_t>(source)]; }
    int moves(Source source) const { return moves_[static_cast<std::size_t>(source)]; }
    // Logs the moves counted since the last summary and starts again.
    void actionsClosed();
    // How many summaries were written.
    int summaries() const { return summaries_; }

private:
    std::array<int, 5> moves_{};
    int summaries_ = 0;
};

} // namespace velmora
