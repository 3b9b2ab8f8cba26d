#pragma once

#include "app/design/BrandButtonStyles.hpp"

#include <QPushButton>

namespace velmora {

// The two brand button styles as painted push buttons. Both follow the design
// environment (scheme, contrast) and take the pointing-hand cursor while the pointer is over an
// enabled button; hover and press show at once, without animation.

// Coloured link text that underlines under the pointer.
class BrandLinkButton : public QPushButton {
    Q_OBJECT
public:
    explicit BrandLinkButton(const QString& text, QWidget* parent = nullptr,
                             BrandLinkButtonStyle style = BrandLinkButtonStyle{});

    void setLinkStyle(BrandLinkButtonStyle style);
    // The font role of the label (default `VLFont.body`), kept across desktop font changes.
    void setFontSpec(FontSpec font);
    const BrandLinkButtonStyle& linkStyle() const { return style_; }
    bool isHovering() const { return hover_.isHovering(); }
    // What the label is drawn with now.
    ButtonInteraction interaction() const;
    QColor foregroundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void apply(HoverCursorState::CursorChange change);

    BrandLinkButtonStyle style_;
    FontSpec fontSpec_ = VLFont::body;
    HoverCursorState hover_;
};

// A filled rounded button in the brand accent.
class BrandProminentButton : public QPushButton {
    Q_OBJECT
public:
    explicit BrandProminentButton(const QString& text, QWidget* parent = nullptr);

    bool isHovering() const { return hover_.isHovering(); }
    ButtonInteraction interaction() const;
    QColor fillColor() const;
    QColor labelColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void apply(HoverCursorState::CursorChange change);

    HoverCursorState hover_;
};

} // namespace velmora
