#pragma once

#include "app/diagnostics/CrashReportSending.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/NetworkEgress.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class CrashReporterClient;
class Executor;

struct CrashReportingControllerSettings {
    // The crash reporter's folder; its queue folder lies inside it.
    std::filesystem::path cacheDirectory;
    // The reporter's own log, deleted with the folder; none skips it.
    std::optional<std::filesystem::path> sdkLogFile;
    // What the egress gate performs an admitted upload with (CrashReportEgress::sanctionedExecute
    // in the program). Missing: every admitted upload fails, each with a log line saying so.
    NetworkEgress::ExecuteFunction transport;
    // The maker's relay; when present the data-source name is rewritten to go through it.
    std::optional<std::string> relayHost;
    // The account service's base URL, whose host the request tracer may trace.
    std::optional<std::string> accountBackendURL;
    // Stamps a consent withdrawal; the system's clock when absent.
    std::function<Date()> now;

    // The program's settings: the folder "CrashReporter" in the data folder, the reporter's
    // log where CrashReportingOptions::sdkLogFile puts it, and NetworkEgress on the
    // crashReports surface (host names resolved on `lookup`). `egress` and `lookup` must
    // outlive the controller.
    static CrashReportingControllerSettings standard(const std::filesystem::path& dataFolder, NetworkEgress& egress,
                                                     Executor& lookup, std::optional<std::string> relayHost,
                                                     std::optional<std::string> accountBackendURL);
};

// The one owner of the crash reporter in the process. The automatic reporter runs exactly
// while crash-report consent is on and the build has a usable data-source name; it is
// started with the egress gate, the request tracer and the account sign-in tracer, and
// stopped with all three removed. Its files go whenever consent is off at the first look
// of the process or is withdrawn; a withdrawal also moves the crash-prompt watermark to now
// and forgets the pending send, so a crash from before it is never offered or sent again.
// While it is idle it lends the reporter to one report the user approved (sendOneOff).
// Main executor only; the consent and data-source keys are watched from start() on.
class CrashReportingController final : public CrashReportOneOffSender {
public:
    enum class Owner { none, automatic, oneOff };

    // Where the reporter would keep reports waiting to be sent, inside the cache folder.
    static constexpr const char* queueFolderName = "envelopes";
    // How long a one-off send waits for the relay's answer, and the pause between looks.
    static constexpr std::chrono::seconds oneOffBudget{10};
    static constexpr std::chrono::milliseconds oneOffPollInterval{50};

    CrashReportingController(UserDefaults& defaults, Executor& main, CrashReportingControllerSettings settings);
    // Clears the gate and the tracer slots it filled.
    ~CrashReportingController() override;
    CrashReportingController(const CrashReportingController&) = delete;
    CrashReportingController& operator=(const CrashReportingController&) = delete;

    // Begins watching and evaluates once; a second call does nothing.
    void start();
    // Evaluates the rule now.
    void reconcile();

    // The data-source name a report would go to (relayed when a relay is set); none when
    // this build has none or it cannot be relayed.
    std::optional<std::string> destination() const override;
    Task<CrashReportOneOffOutcome> sendOneOff(const RetainedCrashReport& report) override;
    // While the automatic reporter runs: hands each report received at or after `since` (the
    // crashes this launch took in) to it and sends them; the count handed over. Nothing, and 0,
    // otherwise: with consent off a crash is only ever offered, never sent unasked.
    std::size_t sendReceivedSince(const std::vector<RetainedCrashReport>& reports, Date since);

    Owner owner() const { return owner_; }
    // The running reporter, if any (the automatic one, or the one a one-off send holds).
    std::shared_ptr<CrashReporterClient> reporter() const { return reporter_; }

private:
    bool consentIsOn() const;
    std::function<bool()> consentCheck() const;
    NetworkEgress::ExecuteFunction transport() const;
    void startAutomaticReporter(const std::string& dsn);
    void stopAutomaticReporter(bool consentWithdrawn);
    void prepareCacheDirectory();
    void remove(const std::filesystem::path& path, const char* what);
    void removeReporterFiles();

    UserDefaults& defaults_;
    Executor& main_;
    const CrashReportingControllerSettings settings_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<ObservationToken> consentObservation_;
    std::optional<ObservationToken> dsnObservation_;
    std::optional<bool> lastSeenConsent_;
    Owner owner_ = Owner::none;
    bool consentSeenDuringOneOff_ = false;
    std::shared_ptr<CrashReporterClient> reporter_;
};

} // namespace velmora
