#pragma once

#include "app/design/DesignEnvironment.hpp"
#include "app/design/VLFont.hpp"
#include "app/popup/hover/ClipHoverCardModel.hpp"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

namespace velmora {

// The colours of the hover card for one scheme.
struct HoverCardColors {
    QColor background;
    QColor border;
    QColor primary;
    QColor secondary;
    QColor divider;
    QColor accent;
    ColorScheme scheme = ColorScheme::light;
    ColorSchemeContrast contrast = ColorSchemeContrast::standard;

    static HoverCardColors forScheme(ColorScheme scheme, ColorSchemeContrast contrast);
};

// Text of at most `maxLines` lines, wrapped to the widget's width. When the
// widget is given less height than the text needs, it shows the lines that
// fit; the last line shown is shortened at its end (or in its middle) when
// text was left out.
class HoverCardText final : public QWidget {
    Q_OBJECT
public:
    HoverCardText(const QString& text, const QFont& font, const QColor& color, int maxLines,
                  Qt::TextElideMode elide = Qt::ElideRight, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The height of one line.
    int lineHeight() const;
    const QString& text() const { return text_; }
    // The lines drawn at the present size.
    QStringList visibleLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList wrappedLines(int width) const;

    QString text_;
    QColor color_;
    int maxLines_ = 1;
    Qt::TextElideMode elide_ = Qt::ElideRight;
    bool wraps_ = true;
};

// The 28-point badge at a card's leading edge: a tinted disc with a symbol,
// a file's thumbnail or a colour swatch.
class HoverCardBadge final : public QWidget {
public:
    enum class Shape { disc, thumbnail, swatch };
    HoverCardBadge(Shape shape, const QString& symbol, const QColor& tint, const QImage& thumbnail,
                   const HoverCardColors& colors, QWidget* parent = nullptr);
    // A disc with a word in it instead of a symbol (a site's monogram).
    static HoverCardBadge* monogram(const QString& letters, const QColor& tint, const HoverCardColors& colors,
                                    QWidget* parent);
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape shape_;
    QString symbol_;
    QString monogram_;
    QColor tint_;
    QImage thumbnail_;
    HoverCardColors colors_;
};

// A painted block: a swatch bar, a code background, loading bars or an image.
class HoverCardPainted final : public QWidget {
public:
    using Painter = std::function<void(QPainter&, const QRect&)>;
    HoverCardPainted(int height, Painter paint, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {0, height_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int height_;
    Painter paint_;
};

// A thin line between a card's sections.
class HoverCardDivider final : public QWidget {
public:
    HoverCardDivider(const QColor& color, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// What a card tells its height-bounded column about one section.
struct HoverCardSection {
    QWidget* widget = nullptr;
    int priority = 0;
    bool isFixedHeight = false;
    // Extra room around the widget (the code block's padding).
    int minimumHeight = 0;
};

QColor hoverCardQColor(const RGBAColor& color);
// The icon drawn for a symbol name the desktop's icon set lacks under that name.
std::string hoverCardSymbol(const std::string& name);
QFont hoverCardFont(TextStyle style, std::optional<FontWeight> weight = std::nullopt, bool monospaced = false);
QFont hoverCardFixedFont(double macPoints, FontWeight weight, bool monospaced = false);

} // namespace velmora
