#pragma once

#include <QWidget>

#include <optional>
#include <string>

namespace velmora {

class DesignLabel;
class GlassBackground;
class VLSpinner;

// Dims the widget it covers while one of its service calls runs: black at 30 %
// over all of it, and in its middle a panel with a spinner over the message.
// While shown it takes every click, so nothing under it can be pressed. It
// follows the covered widget's size and stays on top of its other children.
class ProcessingOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit ProcessingOverlayView(QWidget* covered);

    // Shown with the message, hidden with none.
    void setMessage(const std::optional<std::string>& message);
    QString message() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void centrePanel();

    GlassBackground* panel_;
    VLSpinner* spinner_;
    DesignLabel* label_;
};

} // namespace velmora
