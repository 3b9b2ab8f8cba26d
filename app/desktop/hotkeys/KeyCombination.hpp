#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A global shortcut: one key with its modifiers. The key is the X keysym's
// name in lower case ("v", "1", "f5"). Stored as "ctrl+alt+v".
struct KeyCombination {
    enum Modifier : unsigned { control = 1u << 0, alt = 1u << 1, shift = 1u << 2, super = 1u << 3 };

    std::string key;
    unsigned modifiers = 0;

    // "Ctrl+Alt+V": modifiers in the order Ctrl, Alt, Shift, Super, then the key
    // (a single letter upper-cased, any other name with its first letter upper-cased).
    std::string displayText() const;
    std::string storageText() const;
    // None for empty text, an unknown modifier or a missing key.
    static std::optional<KeyCombination> parse(std::string_view storage);

    bool operator==(const KeyCombination&) const = default;
};

} // namespace velmora
