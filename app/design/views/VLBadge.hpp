#pragma once

#include "app/design/DesignColor.hpp"
#include "app/design/VLBadgeStyle.hpp"

#include <QWidget>

namespace velmora {

// The badge capsule: `text` in the caption style, semibold, in `color`; the
// `state` variant on a capsule of `color` at 0.15, the `classification` variant inside an
// outline of `color` at 0.5.
class VLBadge : public QWidget {
    Q_OBJECT
public:
    VLBadge(const QString& text, DynamicColor color, VLBadgeStyle::Variant variant, QWidget* parent = nullptr);

    QString text() const { return text_; }
    VLBadgeStyle::Variant variant() const { return variant_; }
    // The look for the widget's scheme now.
    VLBadgeStyle::Look look() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString text_;
    DynamicColor color_;
    VLBadgeStyle::Variant variant_;
};

} // namespace velmora
