#pragma once

#include "app/popup/PopupRunLoop.hpp"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace velmora {

// The Qt event loop of the main thread as the popup's timing instruments
// see it: "when the loop next waits" is the event dispatcher's next
// aboutToBlock (after the posted events of the turn, the layout and painting
// included, have run); "after this callout" is a queued call. Main thread only.
class QtPopupRunLoop final : public QObject, public PopupRunLoop {
    Q_OBJECT
public:
    explicit QtPopupRunLoop(QObject* parent = nullptr);
    ~QtPopupRunLoop() override;

    void whenTheRunLoopNextWaits(std::function<void()> fn) override;
    void afterThisCallOut(std::function<void()> fn) override;

private:
    void loopIsAboutToWait();

    std::vector<std::function<void()>> waiting_;
    QMetaObject::Connection blockConnection_;
};

} // namespace velmora
