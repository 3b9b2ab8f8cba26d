#pragma once

#include "app/diagnostics/CrashReportSending.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora {

class UserDefaults;
struct RetainedCrashReport;

// Crash reports the user chose to send, remembered by fingerprint under
// "velmora.telemetry.pendingCrashSend.v1" until a send is confirmed, tried again at each
// launch and given up after more than 5 unconfirmed attempts. The reports themselves stay
// in the crash archive. Main executor only.
class PendingCrashReportSend {
public:
    static constexpr const char* defaultsKey = "velmora.telemetry.pendingCrashSend.v1";
    static constexpr std::size_t rememberedLimit = 3;
    static constexpr std::int64_t attemptLimit = 5;

    struct Entry {
        std::string fingerprint;
        std::int64_t failedAttempts = 0;
        bool operator==(const Entry&) const = default;
    };

    using Via = std::function<Task<CrashReportOneOffOutcome>(const RetainedCrashReport&)>;
    using Reports = std::function<std::vector<RetainedCrashReport>()>;

    // SHA-256 over the report's fields, each as "<byte count>:<text>", in lower-case hex.
    static std::string fingerprint(const RetainedCrashReport& report);
    // The stored entries; an absent or undecodable value reads as none.
    static std::vector<Entry> entries(const UserDefaults& defaults);

    // Remembers the report (last, with no failed attempts) and tries it once.
    static Task<void> send(RetainedCrashReport report, UserDefaults& defaults, Via via);
    // Tries each remembered report that is still retained; forgets the others.
    static Task<void> retryIfPending(Reports reports, UserDefaults& defaults, Via via);

private:
    static void save(const std::vector<Entry>& entries, UserDefaults& defaults);
    static void remove(const std::string& fingerprint, UserDefaults& defaults);
    static Task<void> attempt(RetainedCrashReport report, UserDefaults& defaults, Via via);
};

} // namespace velmora
