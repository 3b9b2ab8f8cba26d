/*
 * Gives the sync tests a real orchestrator whose engine only plays back a script, so each pass's
 * result and length are fixed by the test. A pass travels from run() or a coordinator through the
 * orchestrator to the engine factory, then to a ScriptedEngine that takes the next step from the
 * shared EngineScript. Results come back through callbacks that append to the harness's lists and
 * counters. Clock, executor, ledger and orchestrator all read one ManualClock, so time passes only
 * when a test advances it. Preconditions, callbacks and jitter are set first, then build() is
 * called, then passes are run.
 */
#pragma once

#include "app/sync/SyncOrchestrator.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace velmora::testing {

// What the scripted engine's passes do, in order; an empty script gives
// passes that move nothing.
struct EngineScript {
    // Each pass removes the front step, so a script of two steps shapes the first two passes and
    // the third returns an empty outcome.
    std::deque<std::function<SyncOutcome()>> steps{};
    // How long each pass takes in virtual time.
    std::chrono::nanoseconds duration{};
    // Seconds since the harness started at which each pass began.
    std::vector<double> startedAt{};
    // Counts passes begun, not finished: one still waiting out its duration is included.
    int runs() const { return static_cast<int>(startedAt.size()); }
};

// The script is shared rather than owned, so steps and start times carry on from one engine to the
// next when the factory makes several.
class ScriptedEngine final : public SyncRunning {
public:
    ScriptedEngine(Executor& executor, std::shared_ptr<EngineScript> script, std::function<double()> elapsed)
        : executor_(executor), script_(std::move(script)), elapsed_(std::move(elapsed)) {}

    // The start is recorded and the step taken before the wait, but the step runs after it. With a
    // duration of 10 s, a failing pass counts as a run at 0 s and throws at 10 s.
    Task<SyncOutcome> sync() override {
        script_->startedAt.push_back(elapsed_());
        std::function<SyncOutcome()> step = [] { return SyncOutcome{}; };
        if (!script_->steps.empty()) {
            step = std::move(script_->steps.front());
            script_->steps.pop_front();
        }
        // A zero duration skips the sleep altogether, so the pass needs no timer and ends without
        // the clock moving.
        if (script_->duration.count() > 0) co_await sleepFor(executor_, script_->duration);
        co_return step();
    }

private:
    // Held by reference, so the executor must outlive the engine and its sleeping passes.
    Executor& executor_;
    std::shared_ptr<EngineScript> script_;
    std::function<double()> elapsed_;
};

// The error is thrown when the step is called, so it leaves sync() as a failed pass would, not
// while the script is being written.
inline std::function<SyncOutcome()> failingWith(SyncTransportError error) {
    return [error]() -> SyncOutcome { throw error; };
}

inline std::function<SyncOutcome()> returning(SyncOutcome outcome) {
    return [outcome] { return outcome; };
}

// A phase event as a short text, so tests compare lists of them.
inline std::string describeEvent(const SyncPhaseEvent& event) {
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, SyncPhaseEvent::Succeeded>) {
                return "succeeded";
            } else if constexpr (std::is_same_v<T, SyncPhaseEvent::SucceededWithSkipped>) {
                // Only the number of issues is shown, so two issues with detail "x" read
                // "succeededWithSkipped(x, 2)".
                return "succeededWithSkipped(" + value.detail + ", " + std::to_string(value.issues.size()) + ")";
            } else if constexpr (std::is_same_v<T, SyncPhaseEvent::Failed>) {
                return "failed(" + value.description + ")";
            } else if constexpr (std::is_same_v<T, SyncPhaseEvent::Skipped>) {
                return std::visit(
                    [](const auto& reason) -> std::string {
                        using R = std::decay_t<decltype(reason)>;
                        if constexpr (std::is_same_v<R, SyncPhaseEvent::SkipReason::BackingOff>) {
                            return "skipped(backingOff)";
                        } else if constexpr (std::is_same_v<R, SyncPhaseEvent::SkipReason::Halted>) {
                            return "skipped(halted(" + reason.reason + "))";
                        } else if constexpr (std::is_same_v<R, SyncPhaseEvent::SkipReason::Disabled>) {
                            return "skipped(disabled)";
                        } else if constexpr (std::is_same_v<R, SyncPhaseEvent::SkipReason::NotSignedIn>) {
                            return "skipped(notSignedIn)";
                        } else {
                            // This branch takes whatever reason is not named above, so a reason
                            // added to the variant would also read "locked" until it gets its own
                            // branch.
                            return "skipped(locked)";
                        }
                    },
                    value.reason.value);
            } else {
                // Likewise the fallback for phases: an alternative not tested above reads
                // "syncing".
                return "syncing";
            }
        },
        event.value);
}

// An orchestrator over a scripted engine on a manual executor, with a key and
// the backend switched on unless a test says otherwise.
struct OrchestrationHarness {
    // Must stay declared before the executor and startDate, since members are initialised in
    // declaration order and both use the clock.
    ManualClock clock{};
    ManualExecutor executor{clock};
    const Date startDate = Date::fromTimePoint(clock.wallNow());
    std::shared_ptr<EngineScript> script = std::make_shared<EngineScript>();
    std::vector<SyncPhaseEvent> events{};
    std::vector<std::string> passLines{};
    int passesCompleted{};
    int upgradeRequests{};
    SyncOrchestrator::Preconditions preconditions{};
    SyncOrchestrator::Callbacks callbacks{};
    SyncScheduler::Jitter jitter = SyncScheduler::fullJitter;
    // The ledger asks the harness for the time on each call of this lambda, so its retry dates
    // follow the manual clock.
    std::shared_ptr<SyncItemRetryLedger> ledger =
        std::make_shared<SyncItemRetryLedger>(3, 60, 300, [this] { return now(); });
    std::shared_ptr<SyncOrchestrator> orchestrator{};

    // The callbacks capture this, so the harness must stay at one address: a copy's callbacks
    // would still write to the original.
    OrchestrationHarness() {
        preconditions.isEnabled = [] { return true; };
        preconditions.vaultKey = []() -> Task<std::optional<SymmetricKey>> { co_return SymmetricKey::random(); };
        callbacks.onPhaseChange = [this](const SyncPhaseEvent& event) { events.push_back(event); };
        callbacks.onPassCompleted = [this] { ++passesCompleted; };
        callbacks.onLogPass = [this](const std::string& line) { passLines.push_back(line); };
        callbacks.onClientUpgradeRequired = [this] { ++upgradeRequests; };
    }

    Date now() const { return Date::fromTimePoint(clock.wallNow()); }
    // Rounded to the millisecond, so tests compare times as written.
    double elapsed() const { return std::round(now().timeIntervalSince(startDate) * 1000) / 1000; }

    // Builds the orchestrator from the preconditions and callbacks as they stand.
    SyncOrchestrator& build() {
        // The factory keeps this pointer. Changing the script's contents after build() still
        // affects later passes, but pointing the member at another script does not.
        auto engineScript = script;
        orchestrator = std::make_shared<SyncOrchestrator>(
            executor, preconditions,
            [this, engineScript](const SyncSealingMaterial&) -> std::unique_ptr<SyncRunning> {
                return std::make_unique<ScriptedEngine>(executor, engineScript, [this] { return elapsed(); });
            },
            callbacks, ledger, SyncPolicy{0, 5, 300}, [this] { return now(); }, jitter);
        return *orchestrator;
    }

    template <typename T>
    T run(Task<T> task) {
        // Work that needs no time finishes in the first drain, with the clock unmoved.
        auto handle = spawn(executor, std::move(task));
        executor.runUntilIdle();
        // One pass's length plus a millisecond is advanced, once. With a 10 s duration the clock
        // ends 10.001 s on, and a task that needs two such passes in a row would not be finished
        // by it.
        if (!handle.isDone()) executor.advance(script->duration + std::chrono::milliseconds(1));
        return handle.result();
    }

    // Needs build() to have run, as the orchestrator is null until then.
    std::optional<SyncOutcome> syncNow(bool force = false) { return run(orchestrator->syncNow(force)); }

    std::vector<std::string> eventTexts() const {
        std::vector<std::string> texts;
        for (const auto& event : events) texts.push_back(describeEvent(event));
        return texts;
    }
};

// Lets debug lines through for the life of a test.
struct DebugLogLevel {
    DebugLogLevel() { Logger::setMinimumLevel(LogLevel::debug); }
    // Sets info whatever the level was before, so the end of a nested guard also ends the outer
    // one's debug lines.
    ~DebugLogLevel() { Logger::setMinimumLevel(LogLevel::info); }
};

} // namespace velmora::testing
