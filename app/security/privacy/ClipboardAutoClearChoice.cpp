/*
 * Turns the clipboard-clearing delay into selectable choices and back into settings. An empty
 * seconds_ stands for never, which stored and store map to the enabled switch, and options builds
 * its list around the delay already configured.
 */
#include "app/security/privacy/ClipboardAutoClearChoice.hpp"

#include "app/security/privacy/SecretClipboardClearer.hpp"

#include <algorithm>

namespace velmora {

std::string ClipboardAutoClearChoice::label() const {
    if (!seconds_) return "Never";
    const std::int64_t n = *seconds_;
    if (n == 60) return "1 minute";
    if (n > 60 && n % 60 == 0) return std::to_string(n / 60) + " minutes";
    return std::to_string(n) + " seconds";
}

std::vector<ClipboardAutoClearChoice> ClipboardAutoClearChoice::options(std::int64_t storedSeconds) {
    std::vector<std::int64_t> seconds(presetSeconds.begin(), presetSeconds.end());
    // The search skips the last preset, 300. A stored 300 or more is then kept out by the
    // comparison with the maximum, so 300 appears once. A stored 45 lands between 30 and 60, and 3
    // is added as 5.
    const bool listed = std::find(presetSeconds.begin(), presetSeconds.end() - 1, storedSeconds) != presetSeconds.end() - 1;
    if (!listed && storedSeconds < SecretClipboardClearer::maximumSeconds) {
        seconds.push_back(std::clamp(storedSeconds, SecretClipboardClearer::minimumSeconds,
                                     SecretClipboardClearer::maximumSeconds));
        std::sort(seconds.begin(), seconds.end());
    }
    std::vector<ClipboardAutoClearChoice> result;
    for (std::int64_t s : seconds) result.push_back(afterSeconds(s));
    result.push_back(never());
    return result;
}

ClipboardAutoClearChoice ClipboardAutoClearChoice::stored(const UserDefaults& defaults) {
    if (!SecretClipboardClearer::isEnabled(defaults)) return never();
    return afterSeconds(SecretClipboardClearer::configuredSeconds(defaults));
}

void ClipboardAutoClearChoice::store(UserDefaults& defaults) const {
    if (!seconds_) {
        defaults.set(SecretClipboardClearer::enabledKey, false);
        return;
    }
    defaults.set(SecretClipboardClearer::enabledKey, true);
    // afterSeconds accepts any number, so the range is enforced on writing: 1000 is stored as 300.
    defaults.set(SecretClipboardClearer::secondsKey,
                 std::clamp(*seconds_, SecretClipboardClearer::minimumSeconds, SecretClipboardClearer::maximumSeconds));
}

} // namespace velmora
