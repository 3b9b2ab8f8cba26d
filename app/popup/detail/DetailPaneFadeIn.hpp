#pragma once

#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace velmora {

class Executor;

// How a pane beside the popup's list comes on screen: it fades in over 0.2 s
// (ease-out) the first time it appears, or is opaque at once under Reduce
// Motion; 0.6 s after it came on screen the layout monitor reports how busy
// the layout was while it opened, unless the pane left the screen before.
class DetailPaneFadeIn {
public:
    static constexpr std::chrono::milliseconds fadeDuration{200};
    static constexpr std::chrono::milliseconds reportDelay{600};

    struct Hooks {
        // Starts a fresh measurement of the layout passes.
        std::function<void()> startMeasurement;
        // Logs the busiest turn since the measurement started.
        std::function<void()> reportOpened;
    };

    // How the view shows the pane when it appears.
    enum class Transition { none, instant, fade };

    DetailPaneFadeIn(Executor& main, Hooks hooks);
    ~DetailPaneFadeIn();
    DetailPaneFadeIn(const DetailPaneFadeIn&) = delete;
    DetailPaneFadeIn& operator=(const DetailPaneFadeIn&) = delete;

    // The pane came on screen. A pane that has faded in once does not fade again.
    Transition appeared(bool reduceMotion);
    // The pane left the screen: a pending report is dropped.
    void disappeared();
    // A newly created pane: the next appearance fades again.
    void reset();

    bool isShown() const { return isShown_; }
    double opacity() const { return isShown_ ? 1.0 : 0.0; }

private:
    Executor& main_;
    Hooks hooks_;
    bool isShown_ = false;
    TimerHandle report_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
