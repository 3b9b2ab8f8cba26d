#include "app/popup/views/PaneScreenObscuredNotice.hpp"

namespace velmora {

// Placeholder until the edit section lands.
PaneScreenObscuredNotice::PaneScreenObscuredNotice(QWidget* parent) : QWidget(parent) {}

} // namespace velmora
