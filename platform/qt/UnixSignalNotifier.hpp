#pragma once

#include <QObject>

#include <functional>
#include <initializer_list>
#include <memory>

class QSocketNotifier;

namespace velmora {

// Turns Unix signals (SIGTERM, SIGINT, ...) into a call on the Qt main
// thread: the handler only writes a byte to a pipe, which the event loop
// reads. One instance per process.
class UnixSignalNotifier final : public QObject {
public:
    UnixSignalNotifier(std::initializer_list<int> signalNumbers, std::function<void(int signal)> onSignal,
                       QObject* parent = nullptr);
    ~UnixSignalNotifier() override;

private:
    void drain();

    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace velmora
