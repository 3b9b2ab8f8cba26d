#pragma once

#include "platform/pasteboard/PasteboardFlavor.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// How pasteboard types and X11 selection targets correspond. Targets are atom
// names; apart from the legacy text targets they are the types themselves.
struct X11ClipboardTargets {
    // The pasteboard types of an owner's target list, in its order, each once:
    // protocol targets dropped, UTF8_STRING as "text/plain;charset=utf-8" and
    // STRING as "text/plain" only when no UTF-8 text is offered.
    static std::vector<std::string> typesFromTargets(const std::vector<std::string>& targets);

    // The targets to ask an owner for, in order, to read one pasteboard type.
    static std::vector<std::string> targetsForType(std::string_view type);

    // The targets we offer for our own content (TARGETS and TIMESTAMP aside):
    // every type, plus UTF8_STRING, TEXT and "text/plain" for UTF-8 text.
    static std::vector<std::string> targetsForContent(const std::vector<PasteboardFlavor>& flavors);

    // The flavour of our content that answers a request for `target`, or null.
    static const PasteboardFlavor* flavorForTarget(const std::vector<PasteboardFlavor>& flavors,
                                                  std::string_view target);
};

} // namespace velmora
