#pragma once

#include <QLineEdit>

class QAction;

namespace velmora {

// A password field with a button at its trailing edge that shows or hides what was typed. The
// title is the placeholder and the accessible name. Hidden text is never copied or dragged out;
// the field starts hidden, and hides again when it is emptied.
class RevealableSecureField : public QLineEdit {
    Q_OBJECT
public:
    explicit RevealableSecureField(const QString& title, QWidget* parent = nullptr);

    bool isRevealed() const { return revealed_; }
    void setRevealed(bool revealed);
    // The show/hide button ("Show password" / "Hide password").
    QAction* revealAction() const { return reveal_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QAction* reveal_;
    bool revealed_ = false;
};

} // namespace velmora
