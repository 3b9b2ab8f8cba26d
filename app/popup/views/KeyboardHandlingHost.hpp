#pragma once

#include <QWidget>

#include <functional>

namespace velmora {

// A host that sees key presses before the widgets it holds: it takes the keyboard itself and
// offers each key to `keyHandler` first; a key the handler does not consume goes on to the
// hosted content. With no handler every key goes to the content.
class KeyboardHandlingHost : public QWidget {
    Q_OBJECT
public:
    // Returns true when it consumed the key.
    using KeyHandler = std::function<bool(QKeyEvent& event)>;

    explicit KeyboardHandlingHost(QWidget* content = nullptr, QWidget* parent = nullptr);

    void setKeyHandler(KeyHandler handler) { keyHandler_ = std::move(handler); }
    const KeyHandler& keyHandler() const { return keyHandler_; }
    QWidget* content() const { return content_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* content_;
    KeyHandler keyHandler_;
    bool forwarding_ = false;
};

} // namespace velmora
