#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace velmora {

// The first-run window: what Velmora does, the terms with their Accept
// button, then a short confirmation. It cannot be closed before the terms are
// accepted. Accepting calls `onTermsAccepted`; "Done" calls `onComplete`.
class FirstLaunchWindow final : public QWidget {
public:
    FirstLaunchWindow(bool termsAlreadyAccepted, std::function<void()> onTermsAccepted,
                      std::function<void()> onComplete, QWidget* parent = nullptr);

    bool termsAccepted() const { return termsAccepted_; }
    // Replaces the window's own rule for whether it may close (the delegate's rule).
    void setCloseGuard(std::function<bool()> mayClose) { mayClose_ = std::move(mayClose); }
    // Presses Accept (tests and automation).
    void accept();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showConfirmation();

    std::function<void()> onTermsAccepted_;
    std::function<void()> onComplete_;
    std::function<bool()> mayClose_;
    bool termsAccepted_ = false;
    QStackedWidget* pages_ = nullptr;
};

} // namespace velmora
