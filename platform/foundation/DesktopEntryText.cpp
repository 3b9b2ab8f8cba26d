/*
 * Walks the text line by line, remembering whether the latest group header was the main one, and
 * hands each entry found there to the callback.
 */
#include "platform/foundation/DesktopEntryText.hpp"

#include "platform/foundation/Text.hpp"

#include <sstream>

namespace velmora::DesktopEntryText {

void forEachMainGroupEntry(const std::string& text,
                           const std::function<void(const std::string& key, const std::string& value)>& visit) {
    bool inMainGroup = false;
    std::istringstream lines(text);
    for (std::string raw; std::getline(lines, raw);) {
        const std::string line = Text::trimmingSpacesAndNewlines(raw);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        // The first "=" splits the line, so a value may contain more: "Exec=env A=1 app" gives
        // "env A=1 app".
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        visit(Text::trimmingSpaces(line.substr(0, equals)), Text::trimmingSpaces(line.substr(equals + 1)));
    }
}

} // namespace velmora::DesktopEntryText
