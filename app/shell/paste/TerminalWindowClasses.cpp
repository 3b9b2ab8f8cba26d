/*
 * Decides whether a window is a terminal by comparing both parts of its WM_CLASS with a fixed
 * table. Whole names are compared, so "st" matches "ST" but not "steam".
 */
#include "app/shell/paste/TerminalWindowClasses.hpp"

#include <algorithm>
#include <iterator>
#include <cctype>

namespace velmora {

namespace {

// Lower-cased WM_CLASS names of common terminal emulators.
constexpr std::string_view knownTerminalClasses[] = {
    "xterm",          "uxterm",        "urxvt",          "rxvt",           "urxvtc",
    "gnome-terminal", "gnome-terminal-server",           "org.gnome.console", "kgx",
    "konsole",        "xfce4-terminal", "alacritty",     "kitty",          "tilix",
    "terminator",     "st",            "st-256color",    "foot",           "footclient",
    "wezterm",        "org.wezfurlong.wezterm",          "lxterminal",     "mate-terminal",
    "qterminal",      "eterm",         "terminology",    "sakura",         "guake",
    "tilda",          "yakuake",       "cool-retro-term"};

// Only `name` is lowered, so `lowered` must already be in lower case: a table entry with a capital
// would never match.
bool terminalNameEquals(std::string_view name, std::string_view lowered) {
    // The sizes are compared first because std::equal reads as many characters from `lowered` as
    // `name` has.
    return name.size() == lowered.size() &&
           std::equal(name.begin(), name.end(), lowered.begin(), [](char a, char b) {
               // Without the cast, a byte above 127 could reach tolower as a negative value, which
               // is undefined.
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

bool namesTerminal(std::string_view name) {
    if (name.empty()) return false;
    return std::any_of(std::begin(knownTerminalClasses), std::end(knownTerminalClasses),
                       [name](std::string_view known) { return terminalNameEquals(name, known); });
}

} // namespace

bool TerminalWindowClasses::isTerminal(std::string_view instanceName, std::string_view className) {
    return namesTerminal(instanceName) || namesTerminal(className);
}

} // namespace velmora
