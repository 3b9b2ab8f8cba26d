#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace velmora {

// The multi-clip tip's bubble: symbol, title, message and a close button on a rounded
// card with an arrow pointing up at the control it explains. Drawn inside the popup.
class MultiClipPasteTipView final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* identifier = "velmora-popup.multi-clip-tip";
    // The control the tip points at, found by its identifier when the tip is shown.
    static constexpr const char* anchorIdentifier = "velmora-popup.paste-stack-chip";
    static constexpr int arrowHeight = 7;

    explicit MultiClipPasteTipView(QWidget* parent);

    // The close button was pressed; the bubble has hidden itself.
    std::function<void()> onClose;

    // Shows the bubble under `anchor` (a widget inside the same root), kept inside the root.
    void showBelow(QWidget* anchor);
    QSize sizeHint() const override;

protected:
    // The bubble goes when its window hides: it is shown once, not each time the popup opens.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QLabel* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QToolButton* close_ = nullptr;
    int arrowX_ = 24;
};

} // namespace velmora
