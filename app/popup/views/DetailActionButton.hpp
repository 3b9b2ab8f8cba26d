#pragma once

#include <QPushButton>

#include <string>

namespace velmora {

// The one shape of the detail pane's action buttons: a bordered button with a
// symbol beside its title.
class DetailActionButton : public QPushButton {
    Q_OBJECT
public:
    // `symbol` names an icon of the design system; `identifier` becomes the object name.
    DetailActionButton(const std::string& title, const std::string& symbol, const std::string& accessibilityLabel,
                       const std::string& identifier, QWidget* parent = nullptr);
};

} // namespace velmora
