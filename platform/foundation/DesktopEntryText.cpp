#include "platform/foundation/DesktopEntryText.hpp"

#include "platform/foundation/Text.hpp"

#include <sstream>

namespace velmora::DesktopEntryText {

void forEachMainGroupEntry(const std::string& text,
                           const std::function<void(const std::string& key, const std::string& value)>& visit) {
    bool inMainGroup = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        visit(Text::trimmingSpaces(line.substr(0, equals)), Text::trimmingSpaces(line.substr(equals + 1)));
    }
}

} // namespace velmora::DesktopEntryText
