/*
 * Remembers which crash reports the user chose to send until they are delivered, given up, no
 * longer kept or pushed out by newer choices. The user defaults hold only a fingerprint and a
 * failure count for each, not the report itself. send stores the entry before its first try, so an
 * interrupted send can be taken up by retryIfPending, and both go through attempt. The stored list
 * is the shared state: it may change during an await, so it is read afresh afterwards.
 */
#include "app/diagnostics/PendingCrashReportSend.hpp"

#include "app/diagnostics/RetainedCrashReport.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace velmora {
namespace {

const Logger& pendingSendLogger() {
    static const Logger logger("CrashReporting");
    return logger;
}

// The length in front keeps neighbouring fields from running together: "1" and "23" give
// "1:12:23", while "12" and "3" give "2:121:3".
void appendFingerprintField(std::string& out, const std::string& text) {
    out += std::to_string(text.size());
    out += ':';
    out += text;
}

// No number prints as "-", so an absent value differs from 0 and from every negative one.
std::string fingerprintOptionalDecimal(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : "-";
}

} // namespace

// The order and form of the fields are part of what is stored. After a change here, saved entries
// match no report any more, and retryIfPending drops them.
std::string PendingCrashReportSend::fingerprint(const RetainedCrashReport& report) {
    std::string text;
    // Rounds down to whole seconds, also before 1970: 12.9 gives 12 and -0.5 gives -1. Reports
    // that differ only within one second share a fingerprint.
    const auto seconds = static_cast<std::int64_t>(std::floor(report.receivedAt.timeIntervalSince1970()));
    appendFingerprintField(text, std::to_string(seconds));
    appendFingerprintField(text, report.applicationVersion);
    appendFingerprintField(text, fingerprintOptionalDecimal(report.exceptionType));
    appendFingerprintField(text, fingerprintOptionalDecimal(report.exceptionCode));
    appendFingerprintField(text, fingerprintOptionalDecimal(report.signal));
    appendFingerprintField(text, report.isCallStackTruncated ? "1" : "0");
    appendFingerprintField(text, report.callStack);
    const auto digest =
        Sha256::hash({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return lowerHex(digest);
}

std::vector<PendingCrashReportSend::Entry> PendingCrashReportSend::entries(const UserDefaults& defaults) {
    const auto data = defaults.dataForKey(defaultsKey);
    if (!data) return {};
    try {
        const auto document = nlohmann::json::parse(data->begin(), data->end());
        if (!document.is_array()) return {};
        std::vector<Entry> result;
        for (const auto& object : document) {
            const auto& fingerprintValue = object.at("fingerprint");
            const auto& attempts = object.at("failedAttempts");
            // One malformed entry discards the whole list; a missing member ends the same way
            // through the exception from at.
            if (!fingerprintValue.is_string() || !attempts.is_number_integer()) return {};
            result.push_back({fingerprintValue.get<std::string>(), attempts.get<std::int64_t>()});
        }
        return result;
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

void PendingCrashReportSend::save(const std::vector<Entry>& entries, UserDefaults& defaults) {
    if (entries.empty()) {
        // An empty list is stored as no key at all, which entries reads back as empty.
        if (defaults.objectForKey(defaultsKey)) defaults.removeObject(defaultsKey);
        return;
    }
    nlohmann::json document = nlohmann::json::array();
    for (const auto& entry : entries) {
        document.push_back({{"failedAttempts", entry.failedAttempts}, {"fingerprint", entry.fingerprint}});
    }
    const auto text = document.dump();
    defaults.set(defaultsKey, Bytes(text.begin(), text.end()));
}

void PendingCrashReportSend::remove(const std::string& fingerprint, UserDefaults& defaults) {
    auto kept = entries(defaults);
    std::erase_if(kept, [&fingerprint](const Entry& entry) { return entry.fingerprint == fingerprint; });
    save(kept, defaults);
}

// defaults is held by reference across the awaits and must outlive the task; the report is the
// task's own copy.
Task<void> PendingCrashReportSend::send(RetainedCrashReport report, UserDefaults& defaults, Via via) {
    const auto print = fingerprint(report);
    auto list = entries(defaults);
    // Choosing a report again makes it the newest entry and sets its failures back to 0.
    std::erase_if(list, [&print](const Entry& entry) { return entry.fingerprint == print; });
    list.push_back({print, 0});
    // The oldest entries stand in front and go first: with a limit of 5, a list of 6 loses its
    // first.
    if (list.size() > rememberedLimit) list.erase(list.begin(), list.end() - rememberedLimit);
    save(list, defaults);
    auto attempted = attempt(std::move(report), defaults, std::move(via));
    co_await std::move(attempted);
}

Task<void> PendingCrashReportSend::attempt(RetainedCrashReport report, UserDefaults& defaults, Via via) {
    auto sending = via(report);
    const auto outcome = co_await std::move(sending);
    const auto print = fingerprint(report);
    // Read only after the await, because other sends may have changed the list meanwhile; an
    // earlier copy would overwrite their changes.
    auto list = entries(defaults);
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&print](const Entry& entry) { return entry.fingerprint == print; });
    // Withdrawn consent may have cleared the list meanwhile: nothing is written back.
    if (found == list.end()) co_return;
    switch (outcome) {
    // Neither outcome counts as a failure, so the entry stays as it is for a later retry.
    case CrashReportOneOffOutcome::notConfigured:
    case CrashReportOneOffOutcome::busy:
        co_return;
    case CrashReportOneOffOutcome::delivered:
        list.erase(found);
        break;
    case CrashReportOneOffOutcome::notConfirmed:
        found->failedAttempts += 1;
        // Checked after the increment and with >, so with a limit of 3 the entry survives three
        // failures and goes at the fourth.
        if (found->failedAttempts > attemptLimit) {
            pendingSendLogger().error("Gave up on a crash report the user chose to send after {} attempts.",
                                      {pub(found->failedAttempts)});
            list.erase(found);
        }
        break;
    }
    save(list, defaults);
}

Task<void> PendingCrashReportSend::retryIfPending(Reports reports, UserDefaults& defaults, Via via) {
    // The loop needs its own copy, since each attempt may rewrite the stored list. The read inside
    // the loop then skips entries that vanished while an earlier report was being sent.
    const auto snapshot = entries(defaults);
    for (const auto& entry : snapshot) {
        const auto current = entries(defaults);
        if (std::none_of(current.begin(), current.end(),
                         [&entry](const Entry& e) { return e.fingerprint == entry.fingerprint; })) {
            continue;
        }
        // Fetched anew for each entry, as the kept reports may also change during an await.
        const auto retained = reports();
        const auto report = std::find_if(retained.begin(), retained.end(), [&entry](const RetainedCrashReport& r) {
            return fingerprint(r) == entry.fingerprint;
        });
        if (report == retained.end()) {
            remove(entry.fingerprint, defaults);
            pendingSendLogger().info("A crash report the user chose to send is no longer kept; not sending it.");
            continue;
        }
        auto attempted = attempt(*report, defaults, via);
        co_await std::move(attempted);
    }
}

} // namespace velmora
