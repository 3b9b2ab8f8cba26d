#pragma once

#include "app/popup/chrome/PopupFooterHints.hpp"

#include <QWidget>

namespace velmora {

// One shortcut hint: the keys in a small rounded chip, then what they do. Never compressed;
// read by assistive technologies as one sentence ("Press Ctrl+K to actions").
class KeyboardShortcutHint : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardShortcutHint(KeyboardShortcutHintModel hint, QWidget* parent = nullptr);

    const KeyboardShortcutHintModel& hint() const { return hint_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The chip's rectangle inside the widget.
    QRect chipRect() const;

    static constexpr int spacing = 3;
    static constexpr int horizontalPadding = 4;
    static constexpr int verticalPadding = 2;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QFont chipFont() const;
    QFont descriptionFont() const;

    KeyboardShortcutHintModel hint_;
};

} // namespace velmora
