#pragma once

#include "app/design/DesignColor.hpp"

#include <QPushButton>

#include <string>

namespace velmora {

// A push button whose title (and symbol, when it has one) takes a dynamic colour and follows
// the appearance. A disabled button keeps the palette's disabled text, so it reads as disabled.
class TintedPushButton final : public QPushButton {
public:
    TintedPushButton(const QString& text, DynamicColor tint, std::string symbol = {}, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void retint();

    DynamicColor tint_;
    std::string symbol_;
    bool retinting_ = false;
};

} // namespace velmora
