#include "app/desktop/hotkeys/KeyCombination.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace velmora {

namespace {

struct ModifierName {
    KeyCombination::Modifier modifier;
    std::string_view storage;
    std::string_view display;
};

constexpr std::array<ModifierName, 4> modifierNames{{{KeyCombination::control, "ctrl", "Ctrl"},
                                                     {KeyCombination::alt, "alt", "Alt"},
                                                     {KeyCombination::shift, "shift", "Shift"},
                                                     {KeyCombination::super, "super", "Super"}}};

std::string lower(std::string_view text) {
    std::string result(text);
    for (auto& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

} // namespace

std::string KeyCombination::displayText() const {
    std::string text;
    for (const auto& name : modifierNames) {
        if (modifiers & name.modifier) text.append(name.display).push_back('+');
    }
    std::string shown = key;
    if (!shown.empty()) shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
    return text + shown;
}

std::string KeyCombination::storageText() const {
    std::string text;
    for (const auto& name : modifierNames) {
        if (modifiers & name.modifier) text.append(name.storage).push_back('+');
    }
    return text + key;
}

std::optional<KeyCombination> KeyCombination::parse(std::string_view storage) {
    KeyCombination combination;
    while (true) {
        const auto plus = storage.find('+');
        // A trailing "+" is the plus key itself.
        if (plus == std::string_view::npos || plus + 1 == storage.size()) break;
        const auto part = lower(storage.substr(0, plus));
        bool known = false;
        for (const auto& name : modifierNames) {
            if (part == name.storage) {
                combination.modifiers |= name.modifier;
                known = true;
            }
        }
        if (!known) return std::nullopt;
        storage.remove_prefix(plus + 1);
    }
    if (storage.empty()) return std::nullopt;
    combination.key = lower(storage);
    return combination;
}

} // namespace velmora
