#pragma once

#include <functional>
#include <string>

namespace velmora {

// Reading the text of a desktop entry (a ".desktop" file): only what is needed of its format.
namespace DesktopEntryText {

// Calls `visit` with each key and value of the "[Desktop Entry]" group, in file order, both
// trimmed of spaces (lines are read trimmed, line ends of either kind); comments, blank lines, other groups and lines without "=" are skipped, and a
// key's translations ("Name[de]") are keys of their own. A key given twice is visited twice, so
// the last one wins for a caller that keeps what it sees.
void forEachMainGroupEntry(const std::string& text,
                           const std::function<void(const std::string& key, const std::string& value)>& visit);

} // namespace DesktopEntryText

} // namespace velmora
