#include "app/popup/views/QtPopupRunLoop.hpp"

#include <QAbstractEventDispatcher>
#include <QThread>

namespace velmora {

QtPopupRunLoop::QtPopupRunLoop(QObject* parent) : QObject(parent) {}

QtPopupRunLoop::~QtPopupRunLoop() { QObject::disconnect(blockConnection_); }

void QtPopupRunLoop::whenTheRunLoopNextWaits(std::function<void()> fn) {
    waiting_.push_back(std::move(fn));
    if (blockConnection_) return;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
    if (dispatcher == nullptr) {
        // No loop to watch yet: the next turn is the nearest thing.
        QMetaObject::invokeMethod(this, [this] { loopIsAboutToWait(); }, Qt::QueuedConnection);
        return;
    }
    blockConnection_ = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                               [this] { loopIsAboutToWait(); });
}

void QtPopupRunLoop::afterThisCallOut(std::function<void()> fn) {
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void QtPopupRunLoop::loopIsAboutToWait() {
    // One-shot: work added while these run waits for the next time.
    QObject::disconnect(blockConnection_);
    blockConnection_ = {};
    std::vector<std::function<void()>> due;
    due.swap(waiting_);
    for (auto& fn : due) fn();
}

} // namespace velmora
