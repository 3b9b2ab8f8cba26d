#include "app/popup/views/DetailActionButton.hpp"

namespace velmora {

// Placeholder until the typed views land.
DetailActionButton::DetailActionButton(const std::string& title, const std::string&, const std::string& accessibilityLabel,
                                       const std::string& identifier, QWidget* parent)
    : QPushButton(QString::fromStdString(title), parent) {
    setAccessibleName(QString::fromStdString(accessibilityLabel));
    setObjectName(QString::fromStdString(identifier));
}

} // namespace velmora
