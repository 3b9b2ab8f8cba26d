#pragma once

#include <QMessageBox>

#include <memory>
#include <string>
#include <vector>

namespace velmora {

// The message box of an alert that asks for consent: its answers take a click. No
// button is a default one (a message box makes one as it is shown; that is taken back),
// Return and Enter press nothing, and when it runs the keyboard starts on the Escape
// button, so neither Return nor Space agrees to anything.
class ClickOnlyAlertBox {
public:
    struct Button {
        std::string title;
        QMessageBox::ButtonRole role;
        const char* objectName;
    };

    // An informational box titled "Velmora"; `escapeButton` indexes `buttons`.
    static std::unique_ptr<QMessageBox> make(const char* objectName, const std::string& message,
                                             const std::string& informativeText, const std::vector<Button>& buttons,
                                             std::size_t escapeButton, QWidget* parent);
    // Brings the box to the front with the keyboard on its Escape button and runs it modally.
    static void run(QMessageBox& box);
};

} // namespace velmora
