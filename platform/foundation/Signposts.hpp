#pragma once

#include "platform/foundation/Logger.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace velmora {

// One area's performance track. Its events are debug lines of the logger of
// the area's category ("<name> begin id=<n>", "<name> end id=<n>",
// "<name> event id=<n>"), which the log's readers pair by name and id.
class Signposter {
public:
    explicit Signposter(const char* category) : logger_(category) {}

    const Logger& logger() const { return logger_; }
    // Signposts are recorded while debug lines are.
    bool isEnabled() const { return Logger::isEnabled(LogLevel::debug); }
    // A fresh id: intervals of the same name never share one.
    std::uint64_t makeID() const { return nextID().fetch_add(1, std::memory_order_relaxed); }

private:
    static std::atomic<std::uint64_t>& nextID();
    Logger logger_;
};

// The performance instrumentation of the program: a signposter per area and
// four operations. Names are constant texts, area, dot and step, in lower
// case ("capture.process"); events carry no data.
namespace Signposts {

const Signposter& history();
const Signposter& crypto();
const Signposter& search();
const Signposter& thumbnail();
const Signposter& ocr();
const Signposter& security();
const Signposter& capture();
const Signposter& ai();
const Signposter& pointsOfInterest();

// An interval opened by begin, closed by the first end that finds signposts
// enabled. Travels with the operation; any thread may end it.
class IntervalState {
public:
    explicit IntervalState(std::uint64_t id) : id_(id) {}
    std::uint64_t id() const { return id_; }
    bool isOpen() const { return open_.load(std::memory_order_acquire); }

private:
    friend void end(const Signposter&, const char*, IntervalState&);
    std::uint64_t id_;
    std::atomic<bool> open_{true};
};

void emitBegin(const Signposter& signposter, const char* name, std::uint64_t id);
void emitEnd(const Signposter& signposter, const char* name, std::uint64_t id, bool alreadyEnded = false);

// Opens an interval whose end comes later (across waits); emits only while enabled.
std::shared_ptr<IntervalState> begin(const Signposter& signposter, const char* name);
// Closes it; a second end emits "[Error] Interval already ended". Nothing
// happens while signposts are disabled, and the state stays open.
void end(const Signposter& signposter, const char* name, IntervalState& state);
inline void end(const Signposter& signposter, const char* name, const std::shared_ptr<IntervalState>& state) {
    if (state) end(signposter, name, *state);
}
// A single point on the points-of-interest track.
void milestone(const char* name);

// A begin and its end in one: the interval opens when this is made and ends when it
// goes (a return, an exception, or a coroutine destroyed while it waits), so a long
// operation ends its interval on every exit path. Keep it in a named local. With
// signposts off it costs an id and a check; nothing is allocated.
class ScopedInterval {
public:
    ScopedInterval(const Signposter& signposter, const char* name)
        : signposter_(signposter), name_(name), state_(signposter.makeID()) {
        emitBegin(signposter, name, state_.id());
    }
    ~ScopedInterval() { end(signposter_, name_, state_); }
    ScopedInterval(const ScopedInterval&) = delete;
    ScopedInterval& operator=(const ScopedInterval&) = delete;

private:
    const Signposter& signposter_;
    const char* name_;
    IntervalState state_;
};

// Runs `work` inside an interval of that name. Both events are written
// without asking first; when the work throws, the error passes on and no end
// is written.
template <typename Work>
decltype(auto) interval(const Signposter& signposter, const char* name, Work&& work) {
    const std::uint64_t id = signposter.makeID();
    emitBegin(signposter, name, id);
    if constexpr (std::is_void_v<decltype(std::forward<Work>(work)())>) {
        std::forward<Work>(work)();
        emitEnd(signposter, name, id);
    } else {
        decltype(auto) result = std::forward<Work>(work)();
        emitEnd(signposter, name, id);
        return result;
    }
}

} // namespace Signposts

} // namespace velmora
