#pragma once

#include <string_view>

namespace velmora {

// How a paste was asked for; carried with the paste request so the shell can
// decide where focus goes.
enum class PasteRoute { popupAction, globalHotkey, automation };

constexpr std::string_view rawValue(PasteRoute route) {
    switch (route) {
    case PasteRoute::popupAction: return "popupAction";
    case PasteRoute::globalHotkey: return "globalHotkey";
    case PasteRoute::automation: return "automation";
    }
    return "globalHotkey";
}

} // namespace velmora
