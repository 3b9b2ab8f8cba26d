#pragma once

class QWidget;

namespace velmora {

// Logs, at debug level, where the keyboard focus goes within `window` and the sheets and alerts
// opened over it: "Settings focus on <name>", the name being a button's title, else the
// control's accessible name, else its object name. A field's contents are never logged.
// Lasts as long as `window`.
void logKeyboardFocusWithin(QWidget* window);

} // namespace velmora
