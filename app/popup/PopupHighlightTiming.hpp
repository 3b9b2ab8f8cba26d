#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Clock;
class PopupRunLoop;

// Diagnostics only: how long each highlight move (in the action panel, the
// right-click menu and the clip list) takes until the main loop is idle
// again, that is until the move has been laid out and painted. Samples are
// kept per kind of move and summed up in one log line per kind when the
// action panel closes (its four kinds) or the popup hides (the list's).
// Nothing depends on its figures. Main thread only.
class PopupHighlightTiming {
public:
    enum class Source { pointer, keys, menuPointer, menuKeys, list };

    // "pointer", "keys", "menuPointer", "menuKeys", "list".
    static const char* rawValue(Source source);
    static std::optional<Source> sourceNamed(std::string_view raw);

    struct Summary {
        std::int64_t count = 0;
        // The sample at count / 2 of the sorted samples: the upper middle for an even count.
        std::int64_t medianMs = 0;
        std::int64_t slowestMs = 0;
        bool operator==(const Summary&) const = default;
    };
    // None for no samples; the median and the slowest rounded to whole
    // milliseconds, halves away from zero.
    static std::optional<Summary> summary(std::vector<double> samples);
    // "The keys moved the actions highlight 12 times: median 8 ms, slowest 31 ms to draw."
    static std::string lineText(Source source, const Summary& summary);

    // `runLoop` tells when a move has been drawn; `clock` is the media clock
    // the callers read their start times from (now()).
    PopupHighlightTiming(std::shared_ptr<PopupRunLoop> runLoop, const Clock& clock);
    ~PopupHighlightTiming();
    PopupHighlightTiming(const PopupHighlightTiming&) = delete;
    PopupHighlightTiming& operator=(const PopupHighlightTiming&) = delete;

    // The loop of the window the popup is drawn in, once there is one.
    void setRunLoop(std::shared_ptr<PopupRunLoop> runLoop);

    // Seconds on the media clock.
    double now() const;
    // A highlight moved, the move having started at `since` (now() before
    // the move): the time until the loop next waits becomes a sample.
    void highlightMoved(Source source, double since);
    void record(double milliseconds, Source source);
    // Takes the source's samples and makes their line; none without samples.
    std::optional<std::string> line(Source source);
    // The lines of the panel's and the menu's four kinds, in order; each is taken.
    std::vector<std::string> takeLines();
    // When the loop next waits: logs takeLines().
    void actionsClosed();
    // When the loop next waits: logs the list's line.
    void popupHid();

    // Moves noted for the source since its samples were last taken, drawn
    // or still waiting to be.
    int moves(Source source) const;

private:
    static constexpr std::size_t sourceCount = 5;

    std::shared_ptr<PopupRunLoop> runLoop_;
    const Clock& clock_;
    std::map<Source, std::vector<double>> milliseconds_;
    std::array<int, sourceCount> inFlight_{};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
