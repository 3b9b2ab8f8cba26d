/*
 * Writes the begin, end and single-point lines of each area's performance track and hands out the
 * ids that tie a begin to its end. Callers use begin and end with a shared state, or the header's
 * wrappers, and both lead to emitBegin and emitEnd.
 */
#include "platform/foundation/Signposts.hpp"

namespace velmora {

// One counter serves all signposters, so ids do not repeat across areas either.
std::atomic<std::uint64_t>& Signposter::nextID() {
    static std::atomic<std::uint64_t> next{1};
    return next;
}

namespace Signposts {

// Made on first use; the language lets only one thread construct it. The areas below work the same
// way.
const Signposter& history() {
    static const Signposter s{"History"};
    return s;
}
const Signposter& crypto() {
    static const Signposter s{"Crypto"};
    return s;
}
const Signposter& search() {
    static const Signposter s{"Search"};
    return s;
}
const Signposter& thumbnail() {
    static const Signposter s{"Thumbnail"};
    return s;
}
const Signposter& ocr() {
    static const Signposter s{"OCR"};
    return s;
}
const Signposter& security() {
    static const Signposter s{"Security"};
    return s;
}
const Signposter& capture() {
    static const Signposter s{"Capture"};
    return s;
}
const Signposter& ai() {
    static const Signposter s{"AI"};
    return s;
}
const Signposter& pointsOfInterest() {
    static const Signposter s{"PointsOfInterest"};
    return s;
}

// The log drops debug lines while they are off: the texts are not even made then.
void emitBegin(const Signposter& signposter, const char* name, std::uint64_t id) {
    if (!signposter.isEnabled()) return;
    signposter.logger().debug("{} begin id={}", {pub(name), pub(id)});
}

void emitEnd(const Signposter& signposter, const char* name, std::uint64_t id, bool alreadyEnded) {
    if (!signposter.isEnabled()) return;
    if (alreadyEnded) {
        signposter.logger().debug("{} end id={} [Error] Interval already ended", {pub(name), pub(id)});
    } else {
        signposter.logger().debug("{} end id={}", {pub(name), pub(id)});
    }
}

std::shared_ptr<IntervalState> begin(const Signposter& signposter, const char* name) {
    // The state is made even while signposts are off, so the caller always has one to pass to end.
    auto state = std::make_shared<IntervalState>(signposter.makeID());
    if (signposter.isEnabled()) emitBegin(signposter, name, state->id());
    return state;
}

void end(const Signposter& signposter, const char* name, IntervalState& state) {
    if (!signposter.isEnabled()) return;
    // The exchange settles a race: of two threads ending at once, one reads true and writes the
    // plain end, the other reads false and writes the error form.
    const bool wasOpen = state.open_.exchange(false, std::memory_order_acq_rel);
    emitEnd(signposter, name, state.id(), !wasOpen);
}

void milestone(const char* name) {
    const auto& track = pointsOfInterest();
    const std::uint64_t id = track.makeID();
    if (track.isEnabled()) track.logger().debug("{} event id={}", {pub(name), pub(id)});
}

} // namespace Signposts

} // namespace velmora
