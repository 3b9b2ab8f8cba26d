/*
 * Maps telemetry events and their buckets to wire names, and sorts raw counts and durations into
 * coarse steps. Everything works on constant tables that are looked up by enum value or by
 * matching position, so the order of entries is part of the logic. The spans handed out are views
 * of these tables, which last as long as the program, and nothing here changes state.
 */
#include "app/diagnostics/TelemetryEvent.hpp"

namespace velmora {

namespace {

using namespace std::chrono_literals;
using Bucket = TelemetryEvent::Bucket;

// Built from the same event list as telemetryAllEvents, so one index means the same event in both.
// rawValue() also indexes by enum value, which needs the enum numbered from 0 in list order.
constexpr std::array<std::string_view, TelemetryEvent::caseCount> telemetryWireNames = {
#define VELMORA_TELEMETRY_WIRE_NAME(name, wire) std::string_view(wire),
    VELMORA_TELEMETRY_EVENTS(VELMORA_TELEMETRY_WIRE_NAME)
#undef VELMORA_TELEMETRY_WIRE_NAME
};

constexpr std::array<TelemetryEvent, TelemetryEvent::caseCount> telemetryAllEvents = {
#define VELMORA_TELEMETRY_EVENT_VALUE(name, wire) TelemetryEvent(TelemetryEvent::name),
    VELMORA_TELEMETRY_EVENTS(VELMORA_TELEMETRY_EVENT_VALUE)
#undef VELMORA_TELEMETRY_EVENT_VALUE
};

// The position of an event here picks its row in telemetryDailySteps, so both tables must keep the
// same order.
constexpr std::array<TelemetryEvent, 3> telemetryCountedUses = {
    TelemetryEvent::popupOpened, TelemetryEvent::pastePerformed, TelemetryEvent::searchUsed};

// Three families stand back to back: six interaction timings from index 0, five launch timings
// from 6, four counts from 11. The range functions at the end of the file slice by these
// positions.
constexpr std::array<Bucket, TelemetryEvent::bucketCount> telemetryBuckets = {
    Bucket::under50ms, Bucket::from50to100ms, Bucket::from100to250ms, Bucket::from250to500ms,
    Bucket::from500to1000ms, Bucket::atLeast1000ms, Bucket::under1s, Bucket::from1to2s,
    Bucket::from2to5s, Bucket::from5to10s, Bucket::atLeast10s, Bucket::count1,
    Bucket::count2to5, Bucket::count6to20, Bucket::count21plus,
};

// Indexed by the enum value of a bucket, so it must follow the enum's order. An entry left out
// would still compile, shifting later names and leaving an empty one at the end.
constexpr std::array<std::string_view, TelemetryEvent::bucketCount> telemetryBucketWireValues = {
    "lt_50ms", "50_100ms", "100_250ms", "250_500ms", "500_1000ms", "1000ms_plus",
    "lt_1s", "1_2s", "2_5s", "5_10s", "10s_plus",
    "1", "2_5", "6_20", "21_plus",
};

// The five daily steps of each counted use, in the order 1, 2–5, 6–20, 21–50, 51+.
constexpr std::array<std::array<TelemetryEvent, 5>, 3> telemetryDailySteps = {{
    {TelemetryEvent::popupOpenedCount1, TelemetryEvent::popupOpenedCount2to5, TelemetryEvent::popupOpenedCount6to20,
     TelemetryEvent::popupOpenedCount21to50, TelemetryEvent::popupOpenedCount51plus},
    {TelemetryEvent::pastePerformedCount1, TelemetryEvent::pastePerformedCount2to5,
     TelemetryEvent::pastePerformedCount6to20, TelemetryEvent::pastePerformedCount21to50,
     TelemetryEvent::pastePerformedCount51plus},
    {TelemetryEvent::searchUsedCount1, TelemetryEvent::searchUsedCount2to5, TelemetryEvent::searchUsedCount6to20,
     TelemetryEvent::searchUsedCount21to50, TelemetryEvent::searchUsedCount51plus},
}};

std::span<const Bucket> bucketRange(std::size_t first, std::size_t length) {
    return std::span<const Bucket>(telemetryBuckets).subspan(first, length);
}

} // namespace

std::string_view TelemetryEvent::rawValue() const { return telemetryWireNames[static_cast<std::size_t>(value)]; }

std::optional<TelemetryEvent> TelemetryEvent::fromRawValue(std::string_view raw) {
    // Exact, case-sensitive match; an unknown name gives none.
    for (std::size_t index = 0; index < telemetryWireNames.size(); ++index) {
        if (telemetryWireNames[index] == raw) return telemetryAllEvents[index];
    }
    return std::nullopt;
}

std::span<const TelemetryEvent> TelemetryEvent::allCases() { return telemetryAllEvents; }

std::span<const TelemetryEvent> TelemetryEvent::countedDaily() { return telemetryCountedUses; }

std::optional<TelemetryEvent> TelemetryEvent::dailyCount(std::int64_t uses, TelemetryEvent of) {
    // The table size, which is no valid index, stands for "not a counted use".
    std::size_t use = telemetryCountedUses.size();
    for (std::size_t index = 0; index < telemetryCountedUses.size(); ++index) {
        if (telemetryCountedUses[index] == of) use = index;
    }
    // Zero or negative uses give none, as does an event outside the counted ones. For example, 21
    // uses of pastePerformed select row 1, step 3: pastePerformedCount21to50.
    if (use == telemetryCountedUses.size() || uses < 1) return std::nullopt;
    const auto& steps = telemetryDailySteps[use];
    if (uses == 1) return steps[0];
    if (uses <= 5) return steps[1];
    if (uses <= 20) return steps[2];
    if (uses <= 50) return steps[3];
    return steps[4];
}

bool TelemetryEvent::isOnboardingStep() const {
    // Relies on enum order: the steps must be contiguous from welcome to finish, and an event
    // inserted between them would count as a step.
    return value >= onboardingStepWelcome && value <= onboardingStepFinish;
}

std::span<const Bucket> TelemetryEvent::allowedBuckets() const {
    switch (value) {
    case popupOpenTime:
    case popupSearchTime:
        return interactionTimings();
    case launchTime:
    case signInTime:
        return launchTimings();
    case captureStalled:
    case syncFailed:
    case syncHalted:
    case syncSkipped:
    case keyUnavailable:
    case hangsReported:
        return counts();
    // Any other event has no allowed buckets. A new event that carries one needs a case above,
    // since this default hides the omission from the compiler.
    default:
        return {};
    }
}

std::string_view TelemetryEvent::wireValue(Bucket bucket) {
    return telemetryBucketWireValues[static_cast<std::size_t>(bucket)];
}

std::optional<Bucket> TelemetryEvent::interactionTiming(Duration took) {
    // A negative duration gives none instead of landing in the fastest bucket. Each upper bound is
    // exclusive: exactly 50 ms is from50to100ms, and exactly 1000 ms is atLeast1000ms.
    if (took < Duration::zero()) return std::nullopt;
    if (took < 50ms) return Bucket::under50ms;
    if (took < 100ms) return Bucket::from50to100ms;
    if (took < 250ms) return Bucket::from100to250ms;
    if (took < 500ms) return Bucket::from250to500ms;
    if (took < 1000ms) return Bucket::from500to1000ms;
    return Bucket::atLeast1000ms;
}

std::optional<Bucket> TelemetryEvent::launchTiming(Duration took) {
    // Same rules on a coarser scale: 1500 ms is from1to2s here but atLeast1000ms as an interaction
    // timing.
    if (took < Duration::zero()) return std::nullopt;
    if (took < 1s) return Bucket::under1s;
    if (took < 2s) return Bucket::from1to2s;
    if (took < 5s) return Bucket::from2to5s;
    if (took < 10s) return Bucket::from5to10s;
    return Bucket::atLeast10s;
}

std::optional<Bucket> TelemetryEvent::count(std::int64_t n) {
    // Nothing counted means no bucket. At the edges, 5 is count2to5, 6 is count6to20 and 21 is
    // count21plus; unlike dailyCount(), there is no further split at 50.
    if (n <= 0) return std::nullopt;
    if (n == 1) return Bucket::count1;
    if (n < 6) return Bucket::count2to5;
    if (n < 21) return Bucket::count6to20;
    return Bucket::count21plus;
}

// Start and length must change along with telemetryBuckets: a bucket added to this family moves
// the start of the two ranges below.
std::span<const Bucket> TelemetryEvent::interactionTimings() { return bucketRange(0, 6); }
std::span<const Bucket> TelemetryEvent::launchTimings() { return bucketRange(6, 5); }
std::span<const Bucket> TelemetryEvent::counts() { return bucketRange(11, 4); }
std::span<const Bucket> TelemetryEvent::allBuckets() { return telemetryBuckets; }

} // namespace velmora
