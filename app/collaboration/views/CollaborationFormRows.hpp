#pragma once

#include "app/collaboration/CollaborationLabelValueRow.hpp"

#include <QString>

#include <string>
#include <string_view>

class QPushButton;

namespace velmora {

class DesignLabel;
class SettingsRow;

// The rows the collaboration settings and their pages are laid out from.

// The label on the left, the value on the right in the secondary colour; the value label is the
// row's control (named `valueName` when given).
SettingsRow* makeCollaborationLabelValueRow(const CollaborationLabelValueRow& row, const QString& valueName = {});
// The value shown by such a row.
DesignLabel* collaborationRowValue(SettingsRow* row);

// A flat button of a form: the symbol and the title at the leading edge, in the label colour or
// in `colourName` ("red", "orange", "green", "blue"), as wide as its row.
QPushButton* makeCollaborationFormButton(const std::string& title, const std::string& symbol,
                                         std::string_view colourName = {});

// The row a form button stands in, so that the section's row insets apply to it; show and hide
// the row, not the button.
QWidget* makeCollaborationButtonRow(QPushButton* button);

// An inline notice under a control that has nothing behind it: orange help text, hidden until
// shown.
DesignLabel* makeCollaborationNotice(const QString& objectName);

} // namespace velmora
