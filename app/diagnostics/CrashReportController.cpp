/*
 * Runs the crash reporter as a state machine over owner_. start() watches two defaults keys, and
 * each change posts reconcile() to the main executor, which starts or stops the automatic reporter
 * to match consent and destination. sendOneOff() takes the idle reporter for one report under a
 * gate of its own; meanwhile reconcile() does no more than note consent, and the send calls it at
 * the end to catch up. Both paths use the process-wide egress gate, so they set it before creating
 * a reporter and clear it before closing one.
 */
#include "app/diagnostics/CrashReportController.hpp"

#include "app/diagnostics/CrashReportEvent.hpp"
#include "app/diagnostics/CrashReportGate.hpp"
#include "app/diagnostics/CrashReportOptions.hpp"
#include "app/diagnostics/CrashReportPrompt.hpp"
#include "app/diagnostics/CrashReportTraceSink.hpp"
#include "app/diagnostics/PendingCrashReportSend.hpp"
#include "app/diagnostics/RetainedCrashReport.hpp"
#include "app/diagnostics/TelemetryConsent.hpp"
#include "core/account/identity/AccountAuthTracing.hpp"
#include "core/account/identity/CrashReportAccountAuthTracer.hpp"
#include "platform/crashreport/CrashReporterClient.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/crashreport/RequestTracer.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <system_error>
#include <typeinfo>
#include <utility>

namespace velmora {
namespace crash_report_controller_detail {

// The first HTTP status an upload of one one-off send got; shared with the network threads.
class OneOffDelivery {
public:
    void record(long status) {
        MutexLock lock(mutex_);
        // A later answer does not replace the first: a 503 followed by a 200 stays 503, and the
        // send counts as not confirmed.
        if (!status_) status_ = status;
    }
    std::optional<long> status() const {
        MutexLock lock(mutex_);
        return status_;
    }

private:
    mutable Mutex mutex_;
    std::optional<long> status_ GUARDED_BY(mutex_);
};

} // namespace crash_report_controller_detail

namespace {

const Logger& controllerLog() {
    static const Logger logger("CrashReporting");
    return logger;
}

// Keeps the reporter alive while it sends what it holds.
Task<std::size_t> flushHolding(std::shared_ptr<CrashReporterClient> reporter) {
    // The pointer is a by-value parameter, so the coroutine frame owns a share of the client. A
    // reference could dangle once the caller that spawned the flush has returned.
    auto flushing = reporter->flush();
    co_return co_await std::move(flushing);
}

} // namespace

CrashReportingControllerSettings CrashReportingControllerSettings::standard(const std::filesystem::path& dataFolder,
                                                                           NetworkEgress& egress, Executor& lookup,
                                                                           std::optional<std::string> relayHost,
                                                                           std::optional<std::string> accountBackendURL) {
    CrashReportingControllerSettings settings;
    settings.cacheDirectory = dataFolder / "CrashReporter";
    settings.sdkLogFile = CrashReportingOptions::sdkLogFile();
    settings.transport = CrashReportEgress::sanctionedExecute(egress, lookup);
    settings.relayHost = std::move(relayHost);
    settings.accountBackendURL = std::move(accountBackendURL);
    return settings;
}

CrashReportingController::CrashReportingController(UserDefaults& defaults, Executor& main,
                                                   CrashReportingControllerSettings settings)
    : defaults_(defaults), main_(main), settings_(std::move(settings)) {}

// The flag goes false before anything is torn down, so a reconcile() already posted to the main
// executor finds it false or expired and does nothing.
CrashReportingController::~CrashReportingController() {
    *alive_ = false;
    // The tracer slots and the gate are shared by the whole process, so a controller that owns no
    // reporter leaves them alone.
    if (owner_ != Owner::none) {
        NetworkEgress::setTracer(nullptr);
        AccountAuthTraceRegistry::setTracer(nullptr);
        CrashReportEgress::setGate(std::nullopt);
        if (reporter_) reporter_->close();
    }
}

bool CrashReportingController::consentIsOn() const { return defaults_.boolForKey(TelemetryConsentKeys::crashConsent); }

std::function<bool()> CrashReportingController::consentCheck() const {
    // The check captures the defaults and not the controller, so copies held by the gate and the
    // tracers do not depend on the controller's lifetime. It reads the key at each call, so a
    // withdrawal takes effect before reconcile() has run. The defaults must outlive those copies.
    UserDefaults* defaults = &defaults_;
    return [defaults] { return defaults->boolForKey(TelemetryConsentKeys::crashConsent); };
}

NetworkEgress::ExecuteFunction CrashReportingController::transport() const {
    if (settings_.transport) return settings_.transport;
    // The co_return after the throw is what makes this lambda a coroutine: the refusal comes out
    // of the awaited task, as a failed upload would, and not out of the call itself.
    return [](HTTPRequest) -> Task<HTTPExchange> {
        controllerLog().error("No crash-report transport in this build; the upload was not sent.");
        throw NetworkEgressError(NetworkEgressError::Kind::refused);
        co_return HTTPExchange{};
    };
}

std::optional<std::string> CrashReportingController::destination() const {
    std::optional<std::string> dsn = CrashReportingOptions::dsn(defaults_);
    if (dsn && settings_.relayHost) dsn = CrashReportingOptions::relayed(*dsn, *settings_.relayHost);
    return dsn;
}

void CrashReportingController::start() {
    if (consentObservation_) return;
    // The callback serves both keys and does no more than post, which keeps reconcile() on the
    // main executor. It holds the alive flag weakly and checks it before touching `this`.
    auto onChange = [this, alive = std::weak_ptr<bool>(alive_)](const std::optional<DefaultsValue>&) {
        main_.post([this, alive] {
            const std::shared_ptr<bool> stillAlive = alive.lock();
            if (stillAlive && *stillAlive) reconcile();
        });
    };
    consentObservation_.emplace(defaults_.observe(TelemetryConsentKeys::crashConsent, onChange));
    dsnObservation_.emplace(defaults_.observe(std::string(CrashReportingOptions::dsnKey), onChange));
    // Evaluating after both observers are in place means a change made in between is not missed.
    // An extra run does no harm, as reconcile() compares against the current state.
    reconcile();
}

void CrashReportingController::reconcile() {
    const bool consent = consentIsOn();
    if (owner_ == Owner::oneOff) {
        // Consent going on and off again during the send would leave no trace by its end, so the
        // "on" is noted here. lastSeenConsent_ stays untouched until the send has finished.
        if (consent) consentSeenDuringOneOff_ = true;
        return;
    }
    const std::optional<std::string> dsn = destination();
    const std::optional<bool> previous = std::exchange(lastSeenConsent_, consent);
    // The two defaults for an unknown previous value differ on purpose. On the first look with
    // consent off, value_or(false) means no withdrawal, so the watermark stays put, while
    // value_or(true) below still removes files left by an earlier run. On a later look with
    // consent still off, previous is false and neither happens.
    const bool withdrawn = !consent && previous.value_or(false);

    if (consent && dsn) {
        if (owner_ != Owner::automatic) startAutomaticReporter(*dsn);
    } else if (owner_ == Owner::automatic) {
        // This branch is also reached when the destination disappears while consent stays on. The
        // argument is then false, and the queued reports are kept.
        stopAutomaticReporter(!consent);
    }
    // owner_ is read after the stop above, so a withdrawal closes the reporter first and deletes
    // its folder afterwards.
    if (!consent && previous.value_or(true) && owner_ == Owner::none) removeReporterFiles();
    if (withdrawn) {
        CrashReportPromptPolicy::advanceWatermark(defaults_, settings_.now ? settings_.now() : Date::now());
        if (defaults_.objectForKey(PendingCrashReportSend::defaultsKey)) defaults_.removeObject(PendingCrashReportSend::defaultsKey);
    }
}

void CrashReportingController::startAutomaticReporter(const std::string& dsn) {
    std::function<bool()> consentHolds = consentCheck();
    // The gate comes before the reporter so that an upload attempted as soon as the client exists
    // finds a transport. The same consent check goes to the configuration, the gate and both
    // tracers.
    CrashReportEgress::setGate(CrashReportEgress::Gate{consentHolds, transport()});
    CrashReporterConfiguration configuration = CrashReportingOptions::make(
        dsn, CrashReportingOptions::Mode::automatic, settings_.cacheDirectory, consentHolds);
    prepareCacheDirectory();
    auto reporter = std::make_shared<CrashReporterClient>(configuration, CrashReportEgress::upload());
    reporter_ = reporter;

    // What the tracers finish reaches the reporter through its hooks, then leaves at once.
    Executor* main = &main_;
    // A weak pointer keeps the tracers' sink from holding a stopped reporter alive; an event that
    // finishes after the stop finds nothing to lock and is dropped. The posted flush takes a
    // strong reference, so the client lasts until that flush ends.
    std::weak_ptr<CrashReporterClient> weakReporter = reporter;
    auto sink = std::make_shared<CrashReportTraceSink>(
        configuration,
        [main, weakReporter](CrashReporterEvent event) {
            const std::shared_ptr<CrashReporterClient> held = weakReporter.lock();
            if (!held || !held->enqueueFiltered(std::move(event))) return;
            main->post([main, held] { (void)spawn(*main, flushHolding(held)); });
        },
        [main, weakReporter](CrashReporterLogRecord record) {
            const std::shared_ptr<CrashReporterClient> held = weakReporter.lock();
            if (!held || !held->enqueueFilteredLog(record)) return;
            main->post([main, held] { (void)spawn(*main, flushHolding(held)); });
        });
    NetworkEgress::setTracer(CrashReportRequestTracer::make(
        CrashReportRequestTracer::defaultHosts(settings_.accountBackendURL, settings_.relayHost), consentHolds, sink));
    AccountAuthTraceRegistry::setTracer(CrashReportAccountAuthTracer::make(consentHolds, sink));
    owner_ = Owner::automatic;
    controllerLog().info("Crash reporting started (the user chose Share).");
}

std::size_t CrashReportingController::sendReceivedSince(const std::vector<RetainedCrashReport>& reports, Date since) {
    if (owner_ != Owner::automatic || !reporter_) return 0;
    std::size_t handed = 0;
    for (const auto& report : reports) {
        if (report.receivedAt < since) continue;
        // Reports that capture() turns down are not counted, and one flush after the loop covers
        // all those it accepted.
        if (reporter_->capture(OneOffCrashReport::event(report), {OneOffCrashReport::attachment(report)})) ++handed;
    }
    if (handed > 0) (void)spawn(main_, flushHolding(reporter_));
    return handed;
}

void CrashReportingController::stopAutomaticReporter(bool consentWithdrawn) {
    // Tracers are removed first so that no new trace starts towards a reporter being stopped. With
    // the gate cleared before close(), an upload attempted while closing is refused.
    NetworkEgress::setTracer(nullptr);
    AccountAuthTraceRegistry::setTracer(nullptr);
    if (consentWithdrawn) remove(settings_.cacheDirectory / queueFolderName, "queued crash reports");
    CrashReportEgress::setGate(std::nullopt);
    if (reporter_) reporter_->close();
    reporter_.reset();
    owner_ = Owner::none;
    controllerLog().info("Crash reporting stopped.");
}

void CrashReportingController::prepareCacheDirectory() {
    // Linux has no per-folder backup exclusion; the folder lies in the user's cache folder,
    // which backup tools leave out by convention.
    std::error_code error;
    std::filesystem::create_directories(settings_.cacheDirectory, error);
    // A failure is logged and goes no further: both callers create the reporter all the same.
    if (error) {
        controllerLog().error("Could not prepare the crash reporter's files ({}).", {pub(error.category().name())});
    }
}

void CrashReportingController::remove(const std::filesystem::path& path, const char* what) {
    std::error_code error;
    // symlink_status examines the link itself, so a dangling link still counts as present.
    // remove_all then deletes the link and not what it points to.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return;
    std::filesystem::remove_all(path, error);
    if (error) controllerLog().error("Could not discard {} ({}).", {pub(std::string(what)), pub(error.category().name())});
}

void CrashReportingController::removeReporterFiles() {
    remove(settings_.cacheDirectory, "the crash reporter's files");
    if (settings_.sdkLogFile) remove(*settings_.sdkLogFile, "the crash reporter's log");
}

// The caller must keep `report` alive until the task has begun and passed it to capture(); nothing
// after the first co_await reads it.
Task<CrashReportOneOffOutcome> CrashReportingController::sendOneOff(const RetainedCrashReport& report) {
    const std::optional<std::string> dsn = destination();
    if (!dsn) co_return CrashReportOneOffOutcome::notConfigured;
    // No suspension lies between this test and the assignment to owner_, so two sends on the main
    // executor cannot both get past it.
    if (owner_ != Owner::none) co_return CrashReportOneOffOutcome::busy;

    // Reports left in the queue must not travel under this approval. Their answer could also
    // arrive first and be taken for the answer to this report.
    remove(settings_.cacheDirectory / queueFolderName, "queued crash reports");
    owner_ = Owner::oneOff;
    consentSeenDuringOneOff_ = false;
    auto delivery = std::make_shared<crash_report_controller_detail::OneOffDelivery>();
    NetworkEgress::ExecuteFunction send = transport();
    // The consent check is constantly true because the user's approval of this one report stands
    // in for the setting, which may be off. If the transport throws, no status is recorded and the
    // loop below waits out its budget.
    CrashReportEgress::setGate(CrashReportEgress::Gate{
        [] { return true; },
        [send, delivery](HTTPRequest request) -> Task<HTTPExchange> {
            auto sending = send(std::move(request));
            HTTPExchange exchange = co_await std::move(sending);
            delivery->record(exchange.response.statusCode);
            co_return exchange;
        }});
    prepareCacheDirectory();
    auto reporter = std::make_shared<CrashReporterClient>(
        CrashReportingOptions::make(*dsn, CrashReportingOptions::Mode::oneOff, settings_.cacheDirectory, [] { return true; }),
        CrashReportEgress::upload());
    reporter_ = reporter;
    (void)reporter->capture(OneOffCrashReport::event(report), {OneOffCrashReport::attachment(report)});

    (void)spawn(main_, flushHolding(reporter));
    const auto deadline = main_.now() + oneOffBudget;
    // The first status of any kind ends the wait, a 500 included. Each pause is cut to the time
    // left: with 20 ms to go it sleeps 20 ms and not 50.
    while (!delivery->status() && main_.now() < deadline) {
        const auto left = deadline - main_.now();
        auto pause = sleepFor(main_, std::min<std::chrono::nanoseconds>(oneOffPollInterval, left));
        co_await pause;
    }
    const std::optional<long> status = delivery->status();
    // No status within the budget counts as not confirmed, which does not prove that the report
    // failed to arrive.
    const bool delivered = status && *status >= 200 && *status <= 299;

    CrashReportEgress::setGate(std::nullopt);
    reporter->close();
    reporter_.reset();
    // Ownership has to be released before reconcile() below, which would otherwise return early.
    // The files go first as well, since reconcile() may start the automatic reporter in the same
    // folder.
    owner_ = Owner::none;
    removeReporterFiles();
    if (delivered) {
        controllerLog().info("Sent one crash report the user chose to send.");
    } else {
        controllerLog().error("A crash report the user chose to send was not confirmed by the relay (status {}).",
                              {pub(status ? std::to_string(*status) : std::string("none"))});
    }
    // Makes the next reconcile() see consent as previously on. If it went on and off during the
    // send, that run then treats it as a withdrawal and moves the watermark; if it is still on,
    // the value is simply confirmed.
    if (consentSeenDuringOneOff_) lastSeenConsent_ = true;
    consentSeenDuringOneOff_ = false;
    reconcile();
    co_return delivered ? CrashReportOneOffOutcome::delivered : CrashReportOneOffOutcome::notConfirmed;
}

} // namespace velmora
