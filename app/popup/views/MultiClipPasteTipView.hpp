#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace velmora {

// The multi-clip tip's bubble: symbol, title, message and a close button on a rounded
// card with an arrow pointing up at the control it explains. It stands in the popup's
// column under the row of that control, so the list moves down while it shows rather
// than lie beneath it; the card sits under the control, kept inside the column.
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

    // Shows the bubble with its card under `anchor` (a widget inside the same window).
    void showBelow(QWidget* anchor);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The card within the bubble's width (the arrow stands above it).
    QRect cardRect() const;

protected:
    // The bubble goes when its window hides: it is shown once, not each time the popup opens.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();

    QLabel* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QToolButton* close_ = nullptr;
    // The card's left edge in the bubble, and the arrow's tip measured from that edge.
    int cardX_ = 8;
    int arrowX_ = 24;
};

} // namespace velmora
