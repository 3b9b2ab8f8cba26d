#pragma once

#include <QString>

#include <string_view>

namespace velmora {

// The text to give a QMenu, a QAction or a tab for a title that comes from
// data (a category, an application, a clip, a setting): Qt reads a single "&"
// as the mark of a keyboard accelerator, so each "&" is doubled and the title
// is shown as written ("Emails & Messages", not "Emails _Messages"). Apply it
// once, where the title meets Qt; the doubled text is no title to compare with.
QString menuItemText(std::string_view title);
QString menuItemText(const QString& title);
inline QString menuItemText(const char* title) { return menuItemText(std::string_view(title)); }

} // namespace velmora
