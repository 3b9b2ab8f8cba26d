#pragma once

#include "app/design/BrandButtonStyles.hpp"

#include <QPushButton>

class QPainter;
class QRectF;

namespace velmora {

// A keyboard-focus ring in the settings accent just inside `shape`, drawn only while `widget` has
// the focus (and takes it); the painter is left as it was.
void drawKeyboardFocusRing(QPainter& painter, const QWidget& widget, const QRectF& shape, qreal radius);

// The two brand button styles as painted push buttons. Both follow the design
// environment (scheme, contrast) and take the pointing-hand cursor while the pointer is over an
// enabled button; hover and press show at once, without animation.

// What both share: a push button that tracks the pointer (the hover look and the
// pointing-hand cursor, taken off again when it hides) and keeps its font role across
// desktop font changes.
class BrandButton : public QPushButton {
    Q_OBJECT
public:
    bool isHovering() const { return hover_.isHovering(); }
    // What the button is drawn with now.
    ButtonInteraction interaction() const;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    BrandButton(const QString& text, QWidget* parent, FontSpec font);
    void setFontRole(FontSpec font);

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void apply(HoverCursorState::CursorChange change);

    FontSpec fontSpec_;
    HoverCursorState hover_;
};

// Coloured link text that underlines under the pointer.
class BrandLinkButton : public BrandButton {
    Q_OBJECT
public:
    explicit BrandLinkButton(const QString& text, QWidget* parent = nullptr,
                             BrandLinkButtonStyle style = BrandLinkButtonStyle{});

    void setLinkStyle(BrandLinkButtonStyle style);
    // The font role of the label (default `VLFont.body`), kept across desktop font changes.
    void setFontSpec(FontSpec font);
    const BrandLinkButtonStyle& linkStyle() const { return style_; }
    QColor foregroundColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BrandLinkButtonStyle style_;
};

// A filled rounded button in the brand accent.
class BrandProminentButton : public BrandButton {
    Q_OBJECT
public:
    explicit BrandProminentButton(const QString& text, QWidget* parent = nullptr);

    QColor fillColor() const;
    QColor labelColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velmora
