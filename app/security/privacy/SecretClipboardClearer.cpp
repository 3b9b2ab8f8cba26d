#include "app/security/privacy/SecretClipboardClearer.hpp"

#include "app/security/SettingValue.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <algorithm>

namespace velmora {

namespace {

const Logger& secretClipboardClearerLogger() {
    static const Logger instance("SecretClipboardClearer");
    return instance;
}

} // namespace

SecretClipboardClearer::SecretClipboardClearer(UserDefaults& defaults, Pasteboard& pasteboard, Executor& main,
                                               const Clock& clock, Delay delay)
    : defaults_(defaults), pasteboard_(pasteboard), main_(main), delay_(std::move(delay)) {
    if (!delay_) {
        delay_ = [executor = &main, uptime = &clock](std::int64_t seconds) {
            return waitUptime(*executor, *uptime, seconds);
        };
    }
}

bool SecretClipboardClearer::isEnabled(const UserDefaults& defaults) {
    return SettingValue::boolean(defaults, enabledKey).value_or(true);
}

std::int64_t SecretClipboardClearer::configuredSeconds(const UserDefaults& defaults) {
    return std::clamp(SettingValue::integer(defaults, secondsKey).value_or(defaultSeconds), minimumSeconds,
                      maximumSeconds);
}

std::optional<JoinHandle<void>> SecretClipboardClearer::scheduleClearIfEnabled(bool forSecret,
                                                                              std::int64_t writtenChangeCount,
                                                                              OnCleared onCleared) {
    if (!forSecret || !isEnabled(defaults_)) return std::nullopt;
    const std::int64_t seconds = configuredSeconds(defaults_);
    return spawn(main_, clearAfterDelay(pasteboard_, delay_, seconds, writtenChangeCount, std::move(onCleared)));
}

Task<void> SecretClipboardClearer::clearAfterDelay(Pasteboard& pasteboard, Delay delay, std::int64_t seconds,
                                                   std::int64_t writtenChangeCount, OnCleared onCleared) {
    co_await delay(seconds);
    // The test and the clear follow each other on the main executor with no wait between.
    if (pasteboard.changeCount() != writtenChangeCount) {
        secretClipboardClearerLogger().debug("Secret auto-clear skipped — clipboard changed since the secret was copied");
        co_return;
    }
    const std::int64_t cleared = pasteboard.clearContents();
    if (onCleared) onCleared(cleared);
    secretClipboardClearerLogger().info("Secret auto-clear: cleared clipboard {}s after a secret was copied", {pub(seconds)});
}

Task<void> SecretClipboardClearer::waitUptime(Executor& executor, const Clock& clock, std::int64_t seconds) {
    const auto until = clock.uptime() + std::chrono::seconds(seconds);
    for (;;) {
        const auto remaining = until - clock.uptime();
        if (remaining <= std::chrono::nanoseconds::zero()) co_return;
        co_await sleepFor(executor, std::min<std::chrono::nanoseconds>(remaining, std::chrono::seconds(1)));
    }
}

} // namespace velmora
