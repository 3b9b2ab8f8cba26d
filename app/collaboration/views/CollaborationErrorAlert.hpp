#pragma once

#include <QPointer>

#include <functional>
#include <optional>
#include <string>

class QMessageBox;
class QWidget;

namespace velmora {

// The "Error" alert over a window whose model holds an error message: up exactly while there is a
// message, its text following the message; "OK" calls `dismiss`, which clears it in the model.
// `alert` is the window's handle on the alert it has up.
void followErrorAlert(QWidget* owner, QPointer<QMessageBox>& alert, const std::optional<std::string>& message,
                      const char* objectName, std::function<void()> dismiss);

} // namespace velmora
