#pragma once

#include "app/design/VLFont.hpp"

#include <QAbstractButton>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

class QMenu;

namespace velmora {

// A small borderless toolbar control of the popup: a symbol, optionally a
// text beside it, optionally on a tinted capsule, inside a hit area of at
// least 28 × 28 points, with the popup's focus ring while it has the keyboard.
// Given a menu builder it is a pull-down menu: a click (or a keyboard press
// through `openMenu`) builds the menu afresh and opens it below the control,
// without blocking the caller.
class PopupMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    // What the control draws; colours are worked out when painting, so they follow the scheme.
    struct Look {
        std::string symbol;
        // The symbol's size as a font size (macOS points, scaled like the fonts).
        double symbolPointSize = 12;
        QString text;
        FontSpec textFont = FontSpec::style(TextStyle::caption, FontWeight::medium);
        std::function<QColor(const QWidget&)> tint;
        // Present: the content sits on a capsule of this colour.
        std::function<std::optional<QColor>(const QWidget&)> capsule;
        int horizontalPadding = 0;
        int verticalPadding = 0;
        int spacing = 4;
    };

    explicit PopupMenuButton(QWidget* parent = nullptr);
    ~PopupMenuButton() override;

    void setLook(Look look);
    const Look& look() const { return look_; }

    // Makes the control a pull-down menu whose items `builder` adds each time it opens.
    void setMenuBuilder(std::function<void(QMenu&)> builder);
    // Opens the menu below the control; false when disabled, hidden or without a menu.
    bool openMenu();
    // The menu while it is open (or was last opened), else null.
    QMenu* openedMenu() const;
    bool isMenuOpen() const;

    // Choices that carry a symbol keep it and show their check mark at the trailing edge
    // (the desktop style would sink the symbol instead of checking it).
    void setTrailingChecks(bool trailing) { trailingChecks_ = trailing; }

    // Told when the control takes the keyboard focus.
    std::function<void()> onFocused;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    QSize contentSize() const;
    int glyphSide() const;

    Look look_;
    std::function<void(QMenu&)> builder_;
    bool trailingChecks_ = false;
    QPointer<QMenu> menu_;
};

} // namespace velmora
