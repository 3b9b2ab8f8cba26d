#pragma once

#include "app/model/color/ColorPanelPresenting.hpp"

#include <memory>

class QColorDialog;
class QWidget;

namespace velmora {

// The colour panel as a non-modal Qt colour dialog with an alpha control and no
// OK/Cancel buttons: every change is reported as it happens, and closing the
// window is the only way out. Main thread only.
class QtColorPanel final : public ColorPanelPresenting {
public:
    explicit QtColorPanel(QWidget* parent = nullptr);
    ~QtColorPanel() override;
    QtColorPanel(const QtColorPanel&) = delete;
    QtColorPanel& operator=(const QtColorPanel&) = delete;

    void setColor(const RGBAColor& color) override;
    RGBAColor color() const override;
    void setColorChangedHandler(ColorChangedHandler handler) override;
    void setWillCloseHandler(WillCloseHandler handler) override;
    void makeKeyAndOrderFront() override;
    void orderOut() override;

    QColorDialog& dialog() { return *dialog_; }

private:
    std::unique_ptr<QColorDialog> dialog_;
    ColorChangedHandler colorChanged_;
    WillCloseHandler willClose_;
};

} // namespace velmora
