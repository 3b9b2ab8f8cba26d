/*
 * Carries signals from the handler to the event loop through a pipe kept in file-level variables,
 * since a handler is given no object. The pipe is made before the handlers are installed, and the
 * default actions are restored before it is closed, so writeSignal() has a pipe to write to.
 */
#include "platform/qt/UnixSignalNotifier.hpp"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace velmora {

namespace {

int pipeEnds[2] = {-1, -1};
std::vector<int> handledSignals;

void writeSignal(int signal) {
    // The handler may interrupt code that is about to read errno, so write() must not change it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto ignored = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

UnixSignalNotifier::UnixSignalNotifier(std::initializer_list<int> signalNumbers, std::function<void(int)> onSignal,
                                       QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    if (pipeEnds[0] >= 0) throw std::logic_error("only one UnixSignalNotifier may exist");
    // Non-blocking at both ends: a full pipe cannot hang the handler, and drain() stops once the
    // pipe is empty.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create the signal pipe");
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
    for (int signal : signalNumbers) {
        struct sigaction action {};
        action.sa_handler = writeSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
        handledSignals.push_back(signal);
    }
}

UnixSignalNotifier::~UnixSignalNotifier() {
    for (int signal : handledSignals) ::signal(signal, SIG_DFL);
    handledSignals.clear();
    notifier_.reset();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void UnixSignalNotifier::drain() {
    unsigned char byte = 0;
    while (::read(pipeEnds[0], &byte, 1) == 1) {
        if (onSignal_) onSignal_(byte);
    }
}

} // namespace velmora
