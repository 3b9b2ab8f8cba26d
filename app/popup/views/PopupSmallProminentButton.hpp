#pragma once

#include "app/design/VLFont.hpp"
#include "app/design/views/BrandButtons.hpp"

#include <QFontMetrics>

namespace velmora {

// The one button of a banner or an empty state: the prominent style at the small control size.
class PopupSmallProminentButton : public BrandProminentButton {
public:
    explicit PopupSmallProminentButton(QWidget* parent) : BrandProminentButton({}, parent) {
        setFontRole(FontSpec::style(TextStyle::subheadline, FontWeight::medium));
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2 * 9, metrics.height() + 2 * 3};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

} // namespace velmora
