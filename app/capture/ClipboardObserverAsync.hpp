#pragma once

#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/pasteboard/Pasteboard.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Polls the pasteboard's change count on the main executor and calls one
// handler for every change the program did not make itself. The interval
// adapts: 0.1 s while copies happen, 0.5 s from the 51st poll in a row that
// found nothing new, 1.0 s from the 161st.
//
// Where the pasteboard tells of another program's copy as it happens, the
// observer looks at once instead of waiting for the next poll, so a copy that
// the next one replaces within the interval is still handed on; the intervals
// stay as they are for desktops that cannot tell, and as the back-stop.
//
// When `trustChangeCountOnly` answers false, a new change count is handed on
// only when the types or the plain text differ from the last change handled.
// Main executor only; the poll loop stops when the observer is stopped or
// destroyed.
class ClipboardObserverAsync {
public:
    using ChangeHandler = std::function<Task<void>()>;

    static constexpr double fastPollingInterval = 0.1;
    static constexpr double slowPollingInterval = 0.5;
    static constexpr double idlePollingInterval = 1.0;
    static constexpr std::int64_t inactivityThreshold = 50;
    static constexpr std::int64_t deepInactivityThreshold = 160;

    ClipboardObserverAsync(const Pasteboard& pasteboard, Executor& main, const Clock& clock,
                           std::function<bool()> trustChangeCountOnly);
    ~ClipboardObserverAsync();
    ClipboardObserverAsync(const ClipboardObserverAsync&) = delete;
    ClipboardObserverAsync& operator=(const ClipboardObserverAsync&) = delete;

    // Takes the current change count as known and starts polling at once.
    void startObserving(ChangeHandler onChange);
    void stopObserving();
    // A fresh poll loop at the fast interval, keeping what is known; only while a handler is set.
    void restartObserving();
    // The program's own write produced `changeCount`: a poll that reads it does not hand it on.
    void adoptSelfWrite(std::int64_t changeCount);
    // Whether the change `changeCount` is known: a poll has looked at it, or it is the program's
    // own write, which no poll hands on. A change before a known one that no poll looked at is
    // never handed on either.
    bool knowsChange(std::int64_t changeCount) const {
        return changeCount == lastChangeCount_ || selfWriteChangeCount_ == changeCount;
    }

    std::optional<Date> lastTickAt() const { return lastTickAt_; }
    double currentPollingInterval() const { return currentPollingInterval_; }
    bool hasObservationTask() const { return observation_.has_value(); }
    // Whether the pasteboard tells of changes as they happen.
    bool hearsChanges() const { return hearsChanges_; }

private:
    // The news that a change arrived, shared with the pasteboard's listener, which may outlive
    // a loop; main executor only.
    struct Wake {
        bool pending = false;
        // The nap of the loop that is asleep, if one is.
        CancellationSource* nap = nullptr;
    };

    void listenForChanges();
    void stopListening();
    static void wakeUp(const std::shared_ptr<Wake>& wake);
    Task<void> pollLoop(CancellationToken token);
    Task<void> checkForChanges();
    bool hasContentActuallyChanged() const;
    void captureCurrentClipboardState();
    void startLoop();
    void cancelLoop();

    const Pasteboard& pasteboard_;
    Executor& main_;
    const Clock& clock_;
    Logger logger_{"ClipboardObserverAsync"};
    std::function<bool()> trustChangeCountOnly_;
    std::optional<CancellationSource> observation_;
    std::optional<Date> lastTickAt_;
    std::int64_t lastChangeCount_ = 0;
    std::optional<std::string> lastKnownContent_;
    std::vector<std::string> lastKnownTypes_;
    std::optional<std::int64_t> selfWriteChangeCount_;
    double currentPollingInterval_ = fastPollingInterval;
    std::int64_t inactivityCount_ = 0;
    ChangeHandler changeHandler_;
    std::shared_ptr<Wake> wake_ = std::make_shared<Wake>();
    bool hearsChanges_ = false;
};

} // namespace velmora
