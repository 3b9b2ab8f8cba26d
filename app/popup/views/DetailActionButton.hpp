#pragma once

#include <QPushButton>

#include <string>

namespace velmora {

// The one shape of the detail pane's action buttons: a bordered button with a
// symbol beside its title. It is never smaller than the popup's hit target,
// shows the popup's focus ring while it holds the keyboard focus, and while
// disabled it cannot take the focus at all.
class DetailActionButton : public QPushButton {
    Q_OBJECT
public:
    // `symbol` names an icon of the design system; `identifier` becomes the object name.
    DetailActionButton(const std::string& title, const std::string& symbol, const std::string& accessibilityLabel,
                       const std::string& identifier, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QFont titleFont() const;
    int glyphSide() const;

    std::string symbol_;
    bool hovered_ = false;
};

} // namespace velmora
