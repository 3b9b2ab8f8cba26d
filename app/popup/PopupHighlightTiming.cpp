#include "app/popup/PopupHighlightTiming.hpp"

#include "platform/foundation/Logger.hpp"

namespace velmora {

void PopupHighlightTiming::actionsClosed() {
    static const Logger timingLogger("PopupHighlightTiming");
    timingLogger.debug(
        "Highlight moves while the actions were shown: pointer {}, keys {}, menu pointer {}, menu keys {}",
        {pub(moves(Source::pointer)), pub(moves(Source::keys)), pub(moves(Source::menuPointer)),
         pub(moves(Source::menuKeys))});
    ++summaries_;
    moves_ = {};
}

} // namespace velmora
