#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace velmora {

class ChordKeyRelay;

// Hands every key press made in one window (whichever of its widgets has the focus) to the
// chord relay before the focused control sees it; a press a chord monitor consumes goes no
// further. Key-ups, presses of a modifier on its own and the keys of other windows pass
// untouched. Watches the application's events from construction to destruction. Main thread.
class ChordKeyEventFilter final : public QObject {
public:
    ChordKeyEventFilter(ChordKeyRelay& relay, QWidget& window);
    ~ChordKeyEventFilter() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ChordKeyRelay& relay_;
    QPointer<QWidget> window_;
};

} // namespace velmora
