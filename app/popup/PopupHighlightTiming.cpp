/*
 * Turns a move's start time into a sample by queueing a callback on the run loop and reading the
 * clock again when that callback runs. Until then the move is only a count in inFlight_;
 * afterwards it is a figure in milliseconds_ under its source. The closing calls queue a callback
 * too, which empties the samples through line() and logs the resulting text. Every queued callback
 * captures this along with a weak reference to alive_, and does nothing once the object is gone.
 */
#include "app/popup/PopupHighlightTiming.hpp"

#include "app/popup/PopupRunLoop.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Clock.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace velmora {

namespace {

const Logger& highlightTimingLogger() {
    static const Logger logger("PopupHighlight");
    return logger;
}

std::int64_t highlightTimingRounded(double milliseconds) { return static_cast<std::int64_t>(std::llround(milliseconds)); }

const char* highlightTimingPrefix(PopupHighlightTiming::Source source) {
    using Source = PopupHighlightTiming::Source;
    switch (source) {
    case Source::pointer:
        return "The pointer moved the actions highlight";
    case Source::keys:
        return "The keys moved the actions highlight";
    case Source::menuPointer:
        return "The pointer moved the right-click menu's highlight";
    case Source::menuKeys:
        return "The keys moved the right-click menu's highlight";
    case Source::list:
        return "The keys moved the list selection";
    }
    return "";
}

} // namespace

const char* PopupHighlightTiming::rawValue(Source source) {
    switch (source) {
    case Source::pointer:
        return "pointer";
    case Source::keys:
        return "keys";
    case Source::menuPointer:
        return "menuPointer";
    case Source::menuKeys:
        return "menuKeys";
    case Source::list:
        return "list";
    }
    return "";
}

std::optional<PopupHighlightTiming::Source> PopupHighlightTiming::sourceNamed(std::string_view raw) {
    for (Source source : {Source::pointer, Source::keys, Source::menuPointer, Source::menuKeys, Source::list}) {
        // Compares against rawValue(), so the spelling is kept in one place; the match is exact,
        // case included.
        if (raw == rawValue(source)) return source;
    }
    return std::nullopt;
}

std::optional<PopupHighlightTiming::Summary> PopupHighlightTiming::summary(std::vector<double> samples) {
    if (samples.empty()) return std::nullopt;
    std::sort(samples.begin(), samples.end());
    Summary result;
    result.count = static_cast<std::int64_t>(samples.size());
    // For samples 31, 4, 12.5 and 8, sorting gives 4, 8, 12.5, 31; index 4 / 2 = 2 picks 12.5,
    // reported as 13, with 31 as the slowest.
    result.medianMs = highlightTimingRounded(samples[samples.size() / 2]);
    result.slowestMs = highlightTimingRounded(samples.back());
    return result;
}

std::string PopupHighlightTiming::lineText(Source source, const Summary& summary) {
    return std::string(highlightTimingPrefix(source)) + " " + std::to_string(summary.count) + " times: median " +
           std::to_string(summary.medianMs) + " ms, slowest " + std::to_string(summary.slowestMs) + " ms to draw";
}

PopupHighlightTiming::PopupHighlightTiming(std::shared_ptr<PopupRunLoop> runLoop, const Clock& clock)
    : runLoop_(std::move(runLoop)), clock_(clock) {}

PopupHighlightTiming::~PopupHighlightTiming() = default;

void PopupHighlightTiming::setRunLoop(std::shared_ptr<PopupRunLoop> runLoop) {
    // A null loop is ignored and the current one kept. Callbacks already queued stay with the loop
    // they were given to.
    if (runLoop) runLoop_ = std::move(runLoop);
}

double PopupHighlightTiming::now() const {
    return std::chrono::duration<double>(clock_.monotonicNow().time_since_epoch()).count();
}

void PopupHighlightTiming::highlightMoved(Source source, double since) {
    // The enum value is the array index, so a new Source also needs sourceCount raised.
    ++inFlight_[static_cast<std::size_t>(source)];
    std::weak_ptr<bool> alive = alive_;
    runLoop_->whenTheRunLoopNextWaits([this, alive, source, since] {
        if (alive.expired()) return;
        // Leaves the in-flight count as the sample is added, so moves() counts the move once. With
        // since at 12.000 s and now() at 12.008 s, the sample is 8 ms.
        --inFlight_[static_cast<std::size_t>(source)];
        record((now() - since) * 1000.0, source);
    });
}

void PopupHighlightTiming::record(double milliseconds, Source source) { milliseconds_[source].push_back(milliseconds); }

std::optional<std::string> PopupHighlightTiming::line(Source source) {
    std::vector<double> samples;
    if (const auto found = milliseconds_.find(source); found != milliseconds_.end()) {
        // Taking the samples out and erasing the entry starts the next line from nothing, so no
        // sample is reported twice. Moves still in flight are untouched and land in a later line.
        samples = std::move(found->second);
        milliseconds_.erase(found);
    }
    const auto summed = summary(std::move(samples));
    if (!summed) return std::nullopt;
    return lineText(source, *summed);
}

std::vector<std::string> PopupHighlightTiming::takeLines() {
    std::vector<std::string> lines;
    // Source::list is left out because popupHid() reports it; taking it here would cut its samples
    // short whenever the panel closes.
    for (Source source : {Source::pointer, Source::keys, Source::menuPointer, Source::menuKeys}) {
        if (auto text = line(source)) lines.push_back(std::move(*text));
    }
    return lines;
}

void PopupHighlightTiming::actionsClosed() {
    std::weak_ptr<bool> alive = alive_;
    // The samples are taken when the callback runs, not when it is queued, so moves drawn in
    // between are still included.
    runLoop_->whenTheRunLoopNextWaits([this, alive] {
        if (alive.expired()) return;
        for (const std::string& text : takeLines()) highlightTimingLogger().notice("{}", {pub(text)});
    });
}

void PopupHighlightTiming::popupHid() {
    std::weak_ptr<bool> alive = alive_;
    runLoop_->whenTheRunLoopNextWaits([this, alive] {
        if (alive.expired()) return;
        if (auto text = line(Source::list)) highlightTimingLogger().notice("{}", {pub(*text)});
    });
}

int PopupHighlightTiming::moves(Source source) const {
    // With two moves waiting and three recorded the answer is 5; after line() takes the samples it
    // is 2.
    int count = inFlight_[static_cast<std::size_t>(source)];
    if (const auto found = milliseconds_.find(source); found != milliseconds_.end()) {
        count += static_cast<int>(found->second.size());
    }
    return count;
}

} // namespace velmora
