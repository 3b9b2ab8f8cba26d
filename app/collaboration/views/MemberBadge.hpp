#pragma once

#include "app/design/DesignColor.hpp"

#include <QFont>
#include <QWidget>

class QPainter;

namespace velmora {

// A role or access-level badge of the member sheets: the text in the caption style, medium
// weight, in its colour, on that colour at 20 % in a rounded rectangle of radius 6, with 8 points
// of space left and right and 4 above and below. The list delegates paint the same badge.
class MemberBadge : public QWidget {
    Q_OBJECT
public:
    MemberBadge(const QString& text, DynamicColor color, QWidget* parent = nullptr);

    void setBadge(const QString& text, DynamicColor color);
    QString text() const { return text_; }
    QColor textColor() const;

    static QFont badgeFont();
    static QSize sizeFor(const QString& text);
    // Draws the badge with its top-left corner at `origin` and answers its size.
    static QSize paint(QPainter& painter, QPoint origin, const QString& text, const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString text_;
    DynamicColor color_;
};

} // namespace velmora
