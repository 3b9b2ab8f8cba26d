#pragma once

#include "platform/foundation/UserDefaults.hpp"
#include "platform/pasteboard/Pasteboard.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

// Clears the clipboard a while after the application wrote a secret to it,
// unless anything else was copied in the meantime (the change count moved).
// One clearer per write; its task keeps what it needs.
class SecretClipboardClearer {
public:
    static constexpr const char* enabledKey = "clipboardClearSecretsEnabled";
    static constexpr const char* secondsKey = "clipboardClearSecretsSeconds";
    static constexpr std::int64_t defaultSeconds = 30;
    static constexpr std::int64_t minimumSeconds = 5;
    static constexpr std::int64_t maximumSeconds = 300;

    // Waits for a number of seconds on the main executor; never fails.
    using Delay = std::function<Task<void>(std::int64_t seconds)>;
    // The new change count after the clear, on the main executor.
    using OnCleared = std::function<void(std::int64_t changeCount)>;

    // `main` runs the task; the default delay counts time on `clock`'s uptime (which
    // keeps running while the computer sleeps), waking at least once a second.
    SecretClipboardClearer(UserDefaults& defaults, Pasteboard& pasteboard, Executor& main, const Clock& clock,
                           Delay delay = nullptr);

    // When `forSecret` and the setting allow it, schedules the clear on the main
    // executor and returns its task; otherwise schedules nothing. Call on the main
    // executor right after the write that produced `writtenChangeCount`.
    std::optional<JoinHandle<void>> scheduleClearIfEnabled(bool forSecret, std::int64_t writtenChangeCount,
                                                           OnCleared onCleared);

    // The delay the settings ask for: "clipboardClearSecretsSeconds" clamped to 5
    // to 300, 30 when unset or not an integer.
    static std::int64_t configuredSeconds(const UserDefaults& defaults);
    // Whether clears are on: "clipboardClearSecretsEnabled" unless it holds false.
    static bool isEnabled(const UserDefaults& defaults);

    // The default delay.
    static Task<void> waitUptime(Executor& executor, const Clock& clock, std::int64_t seconds);

private:
    static Task<void> clearAfterDelay(Pasteboard& pasteboard, Delay delay, std::int64_t seconds,
                                      std::int64_t writtenChangeCount, OnCleared onCleared);

    UserDefaults& defaults_;
    Pasteboard& pasteboard_;
    Executor& main_;
    Delay delay_;
};

} // namespace velmora
