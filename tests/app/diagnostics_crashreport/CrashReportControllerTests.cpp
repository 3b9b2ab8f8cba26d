// The crash-report egress gate, the reporter behind it and the controller that owns both,
// against a loopback relay reached through the egress's test-only route.
#include "app/diagnostics/CrashReportController.hpp"
#include "app/diagnostics/CrashReportGate.hpp"
#include "app/diagnostics/CrashReportOptions.hpp"
#include "app/diagnostics/CrashReportPrompt.hpp"
#include "app/diagnostics/PendingCrashReportSend.hpp"
#include "app/diagnostics/RetainedCrashReport.hpp"
#include "app/diagnostics/TelemetryConsent.hpp"
#include "core/account/identity/AccountAuthTracing.hpp"
#include "platform/crashreport/CrashReporterClient.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/SleepFor.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <httplib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// A relay on 127.0.0.1 that answers every POST with the next scripted status (the last one
// repeats) and records what it got.
class LoopbackRelay {
public:
    // One POST as the relay saw it. The content type lets a test tell the reporter's envelopes
    // from a request sent straight at the gate.
    struct Received {
        std::string path;
        std::string contentType;
        std::string auth;
        std::string body;
    };

    // The list must hold at least one status, because the handler takes statuses_.size() - 1 as
    // its last valid index.
    explicit LoopbackRelay(std::vector<int> statuses = {200}) : statuses_(std::move(statuses)) {
        server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            // The handler runs on the server's own threads while the tests read from theirs, so
            // recording the request and choosing its status share one lock. Two simultaneous POSTs
            // therefore can't take the same script position.
            std::lock_guard lock(mutex_);
            received_.push_back({request.path, request.get_header_value("Content-Type"),
                                 request.get_header_value("X-Sentry-Auth"), request.body});
            // The request is already recorded here, so the first one has index 0. With statuses
            // {429, 200} the first POST gets 429 (min(0, 1)), the second 200 (min(1, 1)) and a
            // third 200 again (min(2, 1)).
            const std::size_t index = std::min(received_.size() - 1, statuses_.size() - 1);
            response.status = statuses_[index];
            response.set_content("{}", "application/json");
        });
        // Binding happens before the thread starts, so port() is valid once the constructor
        // returns. The fixture relies on that when it builds its egress from relay.port().
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The constructor waits until the server reports that it is running, so a test can send
        // its first request without racing the listener.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    }
    // stop() makes listen_after_bind() return, which lets join() finish. The join can't be left
    // out: destroying a std::thread that is still joinable terminates the process.
    ~LoopbackRelay() {
        server_.stop();
        thread_.join();
    }
    std::uint16_t port() const { return static_cast<std::uint16_t>(port_); }
    std::vector<Received> received() const {
        // Returns a copy made under the lock, so callers can index and search it freely. Requests
        // that arrive later show up only in a new call, which is why polling loops call received()
        // each time.
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    httplib::Server server_;
    std::vector<int> statuses_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Received> received_;
};

// The tests look for the pieces of this DSN separately: publickey42 in the auth header, 1234 in
// the path /api/1234/envelope/, and the whole string in the envelope header.
constexpr const char* relayDSN = "https://publickey42@relay.example/1234";
// The word "harbour" from this text is what the gate test searches for in each envelope that
// arrived.
constexpr const char* plantedClipText = "Door code 4471, meet at the harbour";

// A retained crash with fixed values, so that a test can find it again as the tag
// "crash.signal":"11". The two raw literals join into one line of JSON, which lets the envelope
// test read the attachment back with a single getline.
RetainedCrashReport plantedCrash() {
    RetainedCrashReport report;
    report.receivedAt = Date(790000000);
    report.applicationVersion = "0.1.0";
    report.signal = 11;
    report.callStack = R"({"callStacks":[{"threadAttributed":true,"callStackRootFrames":[{"binaryUUID":"aa11",)"
                       R"("offsetIntoBinaryTextSegment":4096,"address":20480,"binaryName":"velmora"}]}]})";
    return report;
}

// The clip text is planted twice, as the message and as a tag, next to a legitimate version tag.
// capture() still accepts the event, so whatever is kept back has to be dropped before the
// envelope arrives.
CrashReporterEvent plantedEvent() {
    CrashReporterEvent event;
    event.level = CrashReporterLevel::fatal;
    event.message = plantedClipText;
    event.tags = std::map<std::string, std::string>{{"crash.app_version", "0.1.0"}, {"clip", plantedClipText}};
    return event;
}

class CrashReportGateTest : public ::testing::Test {
protected:
    // The gate and both tracers are process-wide, so anything left here would leak into the next
    // test. The controller goes first, while what it installed is still in place. Tests that loop
    // over cases also call this between rounds.
    void TearDown() override {
        controller.reset();
        CrashReportEgress::setGate(std::nullopt);
        NetworkEgress::setTracer(nullptr);
        AccountAuthTraceRegistry::setTracer(nullptr);
    }

    // Takes its settings from the fixture at the moment of the call, so transportOverride must be
    // assigned before it. The controller is only constructed here; a test that wants consent
    // observed calls start() itself.
    void makeController(std::optional<std::string> relayHost = std::nullopt) {
        CrashReportingControllerSettings settings;
        settings.cacheDirectory = folder.path() / "CrashReporter";
        settings.sdkLogFile = folder.path() / "async.log";
        settings.transport = transportOverride ? transportOverride
                                               : CrashReportEgress::sanctionedExecute(
                                                     egress, main, [](const std::string&) {
                                                         return std::vector<std::string>{"127.0.0.1"};
                                                     });
        settings.relayHost = std::move(relayHost);
        // A fixed clock lets the withdrawal test compare the watermark for equality instead of
        // checking a range.
        settings.now = [this] { return withdrawalClock; };
        controller = std::make_unique<CrashReportingController>(*defaults, main, std::move(settings));
    }

    // Changes the stored setting only. A controller that is already started reacts once the main
    // executor runs, so tests pump it before looking at the result.
    void setDestination(bool configured) {
        if (configured) defaults->set(std::string(CrashReportingOptions::dsnKey), DefaultsValue(std::string(relayDSN)));
        else defaults->removeObject(std::string(CrashReportingOptions::dsnKey));
    }

    // Runs the main executor until `done`, moving its clock 5 ms per real millisecond.
    template <typename Done>
    void pumpUntil(Done done, std::chrono::seconds realLimit = 5s) {
        // Two clocks are in play: the limit is in real time, while timers on the executor see 5 ms
        // per round. A virtual wait of ten seconds takes 2000 rounds, so at least two real
        // seconds. Reaching the limit is not reported here; the caller notices through the handle
        // or the relay.
        const auto giveUp = std::chrono::steady_clock::now() + realLimit;
        while (!done() && std::chrono::steady_clock::now() < giveUp) {
            main.runUntilIdle();
            // Checked again before the clock moves, so that finished work adds no further virtual
            // time. The timeout test measures main.now() and allows only 100 ms of overshoot.
            if (done()) break;
            std::this_thread::sleep_for(1ms);
            main.advance(5ms);
        }
        // One last drain, so that work queued by the final step has run before the caller makes
        // its checks. It also runs after giving up.
        main.runUntilIdle();
    }

    // Needs a controller. The send is a task on the main executor and makes progress only while
    // that executor is pumped.
    CrashReportOneOffOutcome sendOneOffNow(const RetainedCrashReport& report) {
        auto handle = spawn(main, controller->sendOneOff(report));
        // The longer limit leaves room for a send that runs into its full virtual budget on a slow
        // machine; most of it goes unused when the relay answers.
        pumpUntil([&] { return handle.isDone(); }, 30s);
        return handle.result();
    }

    // The reporter's upload of one planted event, refused or answered.
    bool uploadThroughReporter() {
        // Having no controller or no reporter counts as not uploaded, so cases where consent or
        // destination is lacking return false without touching the network.
        auto reporter = controller ? controller->reporter() : nullptr;
        if (!reporter) return false;
        if (!reporter->capture(plantedEvent())) return false;
        auto handle = spawn(main, reporter->flush());
        pumpUntil([&] { return handle.isDone(); });
        // flush() reports how many uploads were answered. One event was captured, so 1 means it
        // was answered, and a refusal by the gate gives 0.
        return handle.result() == 1;
    }

    // Declaration order matters. egress reads relay.port() in its initializer, so relay must come
    // first. Members are destroyed in reverse, so the controller goes before the egress, the
    // relay, the executor and the defaults it was built on.
    testing::TemporaryFolder folder;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    ManualExecutor main;
    LoopbackRelay relay;
    NetworkEgress egress{2, NetworkEgress::TestLoopbackRoute{relay.port()}};
    NetworkEgress::ExecuteFunction transportOverride;
    // Later than both the planted crash (790000000) and the baseline in the withdrawal test
    // (700000000), so finding this value as the watermark shows that the withdrawal itself wrote
    // it.
    Date withdrawalClock{800000000};
    std::unique_ptr<CrashReportingController> controller;
};

// Goes to the planted DSN's host and path but sets no content type, which is how the relay's
// records tell it from a reporter envelope.
HTTPRequest directRequest() {
    HTTPRequest request;
    request.method = "POST";
    request.url = "https://relay.example/api/1234/envelope/";
    request.body = "direct";
    return request;
}

// Consent × mode × destination × what is sent: only the listed combinations reach the relay.
TEST_F(CrashReportGateTest, OnlyConsentOrAnApprovedReportWithADestinationReachesTheRelay) {
    enum class Consent { absent, off, on };
    enum class Sent { reporterEvent, approvedReport };
    // outcome is filled only for approvedReport cases, since only that branch dereferences it. The
    // reporterEvent cases leave it empty.
    struct Case {
        Consent consent;
        bool destination;
        Sent sent;
        bool reachesRelay;
        std::optional<CrashReportOneOffOutcome> outcome;
    };
    const std::vector<Case> cases{
        {Consent::absent, false, Sent::reporterEvent, false, {}},
        {Consent::absent, true, Sent::reporterEvent, false, {}},
        {Consent::off, true, Sent::reporterEvent, false, {}},
        {Consent::on, false, Sent::reporterEvent, false, {}},
        {Consent::on, true, Sent::reporterEvent, true, {}},
        {Consent::absent, false, Sent::approvedReport, false, CrashReportOneOffOutcome::notConfigured},
        {Consent::off, false, Sent::approvedReport, false, CrashReportOneOffOutcome::notConfigured},
        {Consent::absent, true, Sent::approvedReport, true, CrashReportOneOffOutcome::delivered},
        {Consent::off, true, Sent::approvedReport, true, CrashReportOneOffOutcome::delivered},
        // The automatic reporter holds the reporter: nothing more is started.
        {Consent::on, true, Sent::approvedReport, false, CrashReportOneOffOutcome::busy},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        // Each case starts from cleared process-wide state and fresh defaults. The relay is shared
        // by all cases, so arrivals are counted from `before` instead of from zero.
        TearDown();
        defaults = UserDefaults::makeInMemory();
        // absent writes nothing at all, which keeps "never asked" apart from a recorded refusal.
        if (c.consent != Consent::absent) CrashReportConsent::record(*defaults, c.consent == Consent::on);
        setDestination(c.destination);
        makeController();
        controller->start();
        const std::size_t before = relay.received().size();
        if (c.sent == Sent::reporterEvent) {
            const bool answered = uploadThroughReporter();
            // The event has to go through exactly when the case allows it. The direct request
            // below then shows that the decision lies in the gate and not only in the reporter.
            EXPECT_EQ(answered, c.reachesRelay);
            // Straight at the gate, past the reporter: the same answer.
            auto direct = spawn(main, CrashReportEgress::send(directRequest()));
            pumpUntil([&] { return direct.isDone(); });
            if (c.reachesRelay) EXPECT_NO_THROW(direct.result());
            else EXPECT_THROW(direct.result(), CrashReportEgress::Refused);
        } else {
            EXPECT_EQ(sendOneOffNow(plantedCrash()), *c.outcome);
        }
        // In the one reporterEvent case that is let through, both the event and the direct request
        // arrive, so the check is for more than zero and not for exactly one.
        const std::size_t arrived = relay.received().size() - before;
        EXPECT_EQ(arrived > 0, c.reachesRelay);
        for (std::size_t r = before; r < relay.received().size(); ++r) {
            const LoopbackRelay::Received got = relay.received()[r];
            if (got.contentType != "application/x-sentry-envelope") continue;  // the direct request
            EXPECT_EQ(got.body.find("harbour"), std::string::npos) << "clip text left through the gate";
        }
    }
}

TEST_F(CrashReportGateTest, ConsentSwitchedOffRefusesTheNextRequestWhileTheGateIsStillInstalled) {
    CrashReportConsent::record(*defaults, true);
    setDestination(true);
    makeController();
    controller->start();
    ASSERT_EQ(controller->owner(), CrashReportingController::Owner::automatic);
    auto reporter = controller->reporter();
    // Captured while consent is on, so the event sits in the queue and the flush below has
    // something to be refused.
    ASSERT_TRUE(reporter->capture(plantedEvent()));

    // The controller has not reacted yet (its notification waits on the main executor).
    CrashReportConsent::record(*defaults, false);
    EXPECT_TRUE(CrashReportEgress::hasGate());
    testing::LogCapture log("CrashReporting");
    // The refusal counter is process-wide and earlier tests may have raised it, so both the count
    // and the expected log line are relative to this value.
    const std::int64_t refusedBefore = CrashReportEgress::refusals();
    // Refused at once, before the main executor runs the controller's reaction.
    EXPECT_EQ(syncWait(reporter->flush()), 0u);
    EXPECT_EQ(CrashReportEgress::refusals(), refusedBefore + 1);
    EXPECT_TRUE(relay.received().empty());
    const std::string expected = "Refused a crash-report request (" + std::to_string(refusedBefore + 1) +
                                 " this session): no report may leave now.";
    const std::vector<std::string> lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());

    // Then the controller reacts: tracers out, gate cleared, reporter closed.
    main.runUntilIdle();
    // Running the executor delivers the pending notification, and only now is the teardown
    // visible. The reporter is checked through the test's own pointer, as the controller has let
    // go of it.
    EXPECT_EQ(controller->owner(), CrashReportingController::Owner::none);
    EXPECT_FALSE(CrashReportEgress::hasGate());
    EXPECT_TRUE(reporter->isClosed());
    EXPECT_EQ(NetworkEgress::tracer(), nullptr);
}

TEST_F(CrashReportGateTest, TheRelayGetsOneEnvelopeWithTheEventAndTheCallStackAttachment) {
    setDestination(true);
    makeController();
    ASSERT_EQ(sendOneOffNow(plantedCrash()), CrashReportOneOffOutcome::delivered);
    ASSERT_EQ(relay.received().size(), 1u);
    const LoopbackRelay::Received got = relay.received()[0];
    EXPECT_EQ(got.path, "/api/1234/envelope/");
    EXPECT_EQ(got.contentType, "application/x-sentry-envelope");
    EXPECT_NE(got.auth.find("sentry_key=publickey42"), std::string::npos);

    // An envelope is newline-separated: one envelope header, then an item header and a payload for
    // each item. Here that makes five lines, the event first and the call stack second.
    std::istringstream lines(got.body);
    std::string header, eventHeader, eventJSON, attachmentHeader, attachment;
    std::getline(lines, header);
    std::getline(lines, eventHeader);
    std::getline(lines, eventJSON);
    std::getline(lines, attachmentHeader);
    std::getline(lines, attachment);
    EXPECT_TRUE(std::regex_search(header, std::regex(R"re("event_id":"[0-9a-f]{32}")re"))) << header;
    EXPECT_NE(header.find(relayDSN), std::string::npos);
    // The declared length must equal the payload's byte count, because a receiver uses it to find
    // where the item ends.
    EXPECT_EQ(eventHeader, R"({"length":)" + std::to_string(eventJSON.size()) + R"(,"type":"event"})");
    EXPECT_NE(eventJSON.find("MetricKitCrash"), std::string::npos);
    EXPECT_NE(eventJSON.find(R"("crash.signal":"11")"), std::string::npos);
    EXPECT_NE(attachmentHeader.find(R"("filename":"call-stack.json")"), std::string::npos);
    // The attachment has to arrive byte for byte, without being parsed and written out again.
    EXPECT_EQ(attachment, plantedCrash().callStack);
}

// Creates missing parent folders and replaces an existing file. Tests check only whether the file
// exists; its text is not a valid queue entry.
void plantFile(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "left from an earlier run";
}

TEST_F(CrashReportGateTest, TheFirstLookWithConsentOffClearsLeftoversWithoutMovingTheWatermark) {
    // Never asked and refused must behave the same at startup. Both rounds plant the leftovers
    // again, as the first round's start() removes them.
    for (const std::optional<bool> consent : {std::optional<bool>{}, std::optional<bool>{false}}) {
        defaults = UserDefaults::makeInMemory();
        if (consent) CrashReportConsent::record(*defaults, *consent);
        setDestination(true);
        plantFile(folder.path() / "CrashReporter" / CrashReportingController::queueFolderName / "e1");
        plantFile(folder.path() / "async.log");
        defaults->set(PendingCrashReportSend::defaultsKey, DefaultsValue(std::string("[]")));
        makeController();
        controller->start();
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "CrashReporter"));
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "async.log"));
        // No withdrawal took place: consent was already off when the controller first looked. So
        // the watermark stays unset and the pending send is kept, while the files of an earlier
        // run still go.
        EXPECT_FALSE(defaults->objectForKey(CrashReportPromptPolicy::watermarkKey));
        EXPECT_TRUE(defaults->objectForKey(PendingCrashReportSend::defaultsKey));
        EXPECT_EQ(controller->owner(), CrashReportingController::Owner::none);
        EXPECT_FALSE(CrashReportEgress::hasGate());
    }
}

TEST_F(CrashReportGateTest, ConsentOnStartsTheReporterOnceWithBothTracersAndTheGate) {
    setDestination(true);
    makeController();
    controller->start();
    controller->start();  // no second observation: one change gives one evaluation
    EXPECT_EQ(controller->owner(), CrashReportingController::Owner::none);

    // Capture begins before consent is given, so the exact comparison below would also catch a
    // second start message.
    testing::LogCapture log("CrashReporting");
    CrashReportConsent::record(*defaults, true);
    main.runUntilIdle();
    ASSERT_EQ(controller->owner(), CrashReportingController::Owner::automatic);
    const auto reporter = controller->reporter();
    EXPECT_TRUE(CrashReportEgress::hasGate());
    EXPECT_NE(NetworkEgress::tracer(), nullptr);
    EXPECT_NE(AccountAuthTraceRegistry::tracer(), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "CrashReporter"));
    EXPECT_TRUE(reporter->configuration().crashHandler);

    // Neither an unrelated key nor writing the same consent again may restart the reporter.
    // Comparing the pointer shows that it is the same object, not an equal replacement.
    defaults->set("some.other.key", DefaultsValue(std::string("x")));
    CrashReportConsent::record(*defaults, true);
    main.runUntilIdle();
    EXPECT_EQ(controller->reporter(), reporter);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Crash reporting started (the user chose Share)."});

    // The destination taken away stops the reporter but keeps its queue: consent was not withdrawn.
    plantFile(folder.path() / "CrashReporter" / CrashReportingController::queueFolderName / "e1");
    setDestination(false);
    main.runUntilIdle();
    EXPECT_EQ(controller->owner(), CrashReportingController::Owner::none);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "CrashReporter" / CrashReportingController::queueFolderName));
    // The watermark moves on a withdrawal of consent, and losing the destination isn't one.
    EXPECT_FALSE(defaults->objectForKey(CrashReportPromptPolicy::watermarkKey));
}

// The automatic reporter sends the crashes this launch took in, and only those; with consent
// off nothing is sent unasked.
TEST_F(CrashReportGateTest, TheAutomaticReporterSendsOnlyTheCrashesThisLaunchReceived) {
    setDestination(true);
    makeController();
    controller->start();
    RetainedCrashReport earlier = plantedCrash();
    RetainedCrashReport thisLaunch = plantedCrash();
    // The cutoff used below, 790000050, lies between the two reports: 790000000 is left out and
    // 790000100 is taken. The signals differ (11 and 6), so the relay's body shows which one was
    // sent.
    thisLaunch.receivedAt = Date(790000100);
    thisLaunch.signal = 6;
    const std::vector<RetainedCrashReport> reports{earlier, thisLaunch};
    EXPECT_EQ(controller->sendReceivedSince(reports, Date(790000050)), 0u) << "consent is absent";

    CrashReportConsent::record(*defaults, true);
    main.runUntilIdle();
    ASSERT_EQ(controller->owner(), CrashReportingController::Owner::automatic);
    EXPECT_EQ(controller->sendReceivedSince(reports, Date(790000050)), 1u);
    pumpUntil([&] { return !relay.received().empty(); });
    // One envelope carrying signal 6 and no signal 11 rules out both sending the earlier crash and
    // bundling the two together.
    ASSERT_EQ(relay.received().size(), 1u);
    EXPECT_NE(relay.received()[0].body.find(R"("crash.signal":"6")"), std::string::npos);
    EXPECT_EQ(relay.received()[0].body.find(R"("crash.signal":"11")"), std::string::npos);

    CrashReportConsent::record(*defaults, false);
    main.runUntilIdle();
    EXPECT_EQ(controller->sendReceivedSince(reports, Date(790000050)), 0u);
    main.runUntilIdle();
    EXPECT_EQ(relay.received().size(), 1u);
}

TEST_F(CrashReportGateTest, AWithdrawalStopsEverythingMovesTheWatermarkAndForgetsThePendingSend) {
    CrashReportConsent::record(*defaults, true);
    setDestination(true);
    // Gives the watermark an earlier value, so that the withdrawal has to replace an existing one
    // and not merely fill a gap.
    CrashReportPromptPolicy::establishBaselineIfAbsent(*defaults, Date(700000000));
    defaults->set(PendingCrashReportSend::defaultsKey, DefaultsValue(std::string("[]")));
    plantFile(folder.path() / "async.log");
    makeController();
    controller->start();
    const auto reporter = controller->reporter();
    // One event is queued in memory and a file is planted in the queue folder. The executor isn't
    // pumped in between, so both are still unsent when consent is withdrawn.
    ASSERT_TRUE(reporter->capture(plantedEvent()));
    plantFile(folder.path() / "CrashReporter" / CrashReportingController::queueFolderName / "e1");

    CrashReportConsent::record(*defaults, false);
    main.runUntilIdle();
    EXPECT_EQ(controller->owner(), CrashReportingController::Owner::none);
    EXPECT_EQ(NetworkEgress::tracer(), nullptr);
    EXPECT_EQ(AccountAuthTraceRegistry::tracer(), nullptr);
    EXPECT_FALSE(CrashReportEgress::hasGate());
    EXPECT_EQ(reporter->queuedCount(), 0u);  // nothing queued while consent was on leaves later
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "CrashReporter"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "async.log"));
    EXPECT_EQ(defaults->dateForKey(CrashReportPromptPolicy::watermarkKey), withdrawalClock);
    EXPECT_FALSE(defaults->objectForKey(PendingCrashReportSend::defaultsKey));
    EXPECT_TRUE(relay.received().empty());
}

TEST_F(CrashReportGateTest, OnlyTheFirstStatusOfAOneOffSendCounts) {
    // The relay answers 429, then 200 to a second upload of the same send.
    std::vector<long> answered;
    std::vector<JoinHandle<HTTPExchange>> later;
    transportOverride = [this, &answered, &later](HTTPRequest request) -> Task<HTTPExchange> {
        HTTPExchange exchange;
        // Decided before anything is recorded, so the first call answers 429 and the next one 200.
        exchange.response.statusCode = answered.empty() ? 429 : 200;
        // Must run before the push_back, since it also tests for the first call. The handle is
        // kept in `later` so the second upload stays owned until the test ends.
        if (answered.empty()) later.push_back(spawn(main, CrashReportEgress::send(request)));
        answered.push_back(exchange.response.statusCode);
        co_return exchange;
    };
    setDestination(true);
    makeController();
    testing::LogCapture log("CrashReporting");
    EXPECT_EQ(sendOneOffNow(plantedCrash()), CrashReportOneOffOutcome::notConfirmed);
    // Shows that the second upload really was answered with 200, so notConfirmed above means the
    // later success was ignored, not that it never happened.
    EXPECT_EQ(answered, (std::vector<long>{429, 200}));
    const std::vector<std::string> lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "A crash report the user chose to send was not confirmed by the relay (status 429)."),
              lines.end());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "CrashReporter"));
    EXPECT_FALSE(CrashReportEgress::hasGate());
}

TEST_F(CrashReportGateTest, ARelayThatNeverAnswersEndsTheSendAfterTenSeconds) {
    transportOverride = [this](HTTPRequest) -> Task<HTTPExchange> {
        // Sleeps on the manual executor's clock, so the hour passes only when the test advances it
        // and costs no real time.
        auto never = sleepFor(main, std::chrono::hours(1));
        co_await never;
        co_return HTTPExchange{};
    };
    setDestination(true);
    makeController();
    testing::LogCapture log("CrashReporting");
    const auto started = main.now();
    EXPECT_EQ(sendOneOffNow(plantedCrash()), CrashReportOneOffOutcome::notConfirmed);
    const auto waited = main.now() - started;
    EXPECT_GE(waited, CrashReportingController::oneOffBudget);
    // The pump moves time in 5 ms steps, so the send may end slightly past its budget. A larger
    // overshoot would mean that it waited for something else.
    EXPECT_LT(waited, CrashReportingController::oneOffBudget + 100ms);
    const std::vector<std::string> lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "A crash report the user chose to send was not confirmed by the relay (status none)."),
              lines.end());
    EXPECT_EQ(controller->owner(), CrashReportingController::Owner::none);

    // The late answer still ends its upload, into a reporter that is closed and a gate that is gone.
    main.advance(std::chrono::hours(2));
    main.runUntilIdle();
    EXPECT_EQ(main.pendingCount(), 0u);
    EXPECT_FALSE(CrashReportEgress::hasGate());
}

TEST_F(CrashReportGateTest, ConsentChangedDuringAOneOffSendIsHonouredWhenItEnds) {
    struct Case {
        std::vector<bool> changes;
        CrashReportingController::Owner after;
        bool withdrawalHonoured;
    };
    // Consent starts out absent. Turning it on hands over to the automatic reporter after the
    // send. Turning it on and off again ends with no owner, yet must still count as a withdrawal,
    // which comparing only the state before and after the send would miss.
    for (const Case& c : std::vector<Case>{{{true}, CrashReportingController::Owner::automatic, false},
                                           {{true, false}, CrashReportingController::Owner::none, true}}) {
        TearDown();
        defaults = UserDefaults::makeInMemory();
        setDestination(true);
        defaults->set(PendingCrashReportSend::defaultsKey, DefaultsValue(std::string("[]")));
        // Limits the consent changes to the first upload, as an automatic reporter started
        // afterwards would use the same transport.
        bool changed = false;
        transportOverride = [this, &c, &changed,
                             sanctioned = CrashReportEgress::sanctionedExecute(
                                 egress, main, [](const std::string&) { return std::vector<std::string>{"127.0.0.1"}; })](
                                HTTPRequest request) -> Task<HTTPExchange> {
            if (!changed) {
                changed = true;
                for (bool on : c.changes) {
                    CrashReportConsent::record(*defaults, on);
                    main.runUntilIdle();  // the controller only notes it
                }
                // The executor has been drained after every change, so the controller has seen
                // them all and still hasn't taken the reporter away from the running send.
                EXPECT_EQ(controller->owner(), CrashReportingController::Owner::oneOff);
            }
            // Passes the request on to the real egress path, so the send ends as delivered and the
            // cases differ only in the consent changes.
            auto sending = sanctioned(std::move(request));
            co_return co_await std::move(sending);
        };
        makeController();
        controller->start();
        EXPECT_EQ(sendOneOffNow(plantedCrash()), CrashReportOneOffOutcome::delivered);
        EXPECT_EQ(controller->owner(), c.after);
        // Honouring a withdrawal shows in two places: the pending send is forgotten and the
        // watermark is written. In the first case neither may happen.
        EXPECT_EQ(!defaults->objectForKey(PendingCrashReportSend::defaultsKey).has_value(), c.withdrawalHonoured);
        EXPECT_EQ(defaults->objectForKey(CrashReportPromptPolicy::watermarkKey).has_value(), c.withdrawalHonoured);
    }
}

TEST_F(CrashReportGateTest, TheDestinationIsTheRelayedNameAndNoneByDefault) {
    makeController("telemetry.velmora.example");
    EXPECT_EQ(controller->destination(), std::nullopt);
    setDestination(true);
    // Key and project number are kept. The relay host replaces the DSN's host, and /crashes/ is
    // put before the project: relay.example/1234 becomes telemetry.velmora.example/crashes/1234.
    EXPECT_EQ(controller->destination(), "https://publickey42@telemetry.velmora.example/crashes/1234");
    // A plain http DSN counts as no destination, so even a report the user approved ends as
    // notConfigured.
    defaults->set(std::string(CrashReportingOptions::dsnKey), DefaultsValue(std::string("http://k@relay.example/1")));
    EXPECT_EQ(controller->destination(), std::nullopt);
    EXPECT_EQ(sendOneOffNow(plantedCrash()), CrashReportOneOffOutcome::notConfigured);
}

TEST_F(CrashReportGateTest, ATracedSignInReachesTheRelayOnlyWhileConsentIsOn) {
    CrashReportConsent::record(*defaults, true);
    setDestination(true);
    makeController();
    controller->start();
    // The same sign-in runs once with consent on and once after it is withdrawn, so the tracer's
    // presence is the only difference between the two.
    const auto runFlow = [] {
        AccountAuthFlowTrace trace(AccountAuthFlow::signIn);
        trace.beginStage(AccountAuthStage::authSRP);
        trace.beginStage(AccountAuthStage::bootstrap);
        trace.succeeded();
    };
    runFlow();
    pumpUntil([&] { return !relay.received().empty(); });
    ASSERT_EQ(relay.received().size(), 1u);
    const std::string body = relay.received()[0].body;
    EXPECT_NE(body.find(R"("type":"transaction")"), std::string::npos) << body;
    EXPECT_NE(body.find("account.auth"), std::string::npos) << body;

    CrashReportConsent::record(*defaults, false);
    main.runUntilIdle();
    runFlow();
    // Moves the clock on before the final count, so that an upload scheduled for shortly after the
    // flow would get its chance to show up.
    main.advance(1s);
    main.runUntilIdle();
    EXPECT_EQ(relay.received().size(), 1u);
}

TEST_F(CrashReportGateTest, AFailedRequestsLogRecordReachesTheRelayAsALogItem) {
    CrashReportConsent::record(*defaults, true);
    setDestination(true);
    makeController();
    controller->start();
    // Keeps the tracer past the withdrawal, to check that a caller still holding it can't write a
    // log record.
    const auto tracer = NetworkEgress::tracer();
    ASSERT_NE(tracer, nullptr);
    tracer->requestFailed(NetworkEgress::Surface::clipboardSync, 503, NetworkEgress::newTraceID());
    pumpUntil([&] { return !relay.received().empty(); });
    ASSERT_EQ(relay.received().size(), 1u);
    // A single log item makes three lines: envelope header, item header, payload.
    std::istringstream lines(relay.received()[0].body);
    std::string header, itemHeader, payload;
    std::getline(lines, header);
    std::getline(lines, itemHeader);
    std::getline(lines, payload);
    EXPECT_NE(itemHeader.find(R"("type":"log")"), std::string::npos) << itemHeader;
    EXPECT_NE(itemHeader.find(R"("length":)" + std::to_string(payload.size())), std::string::npos) << itemHeader;
    // rfind with position 0 can match only at the very start, so this is a starts-with test.
    EXPECT_EQ(payload.rfind(R"({"items":[)", 0), 0u) << payload;
    EXPECT_NE(payload.find("503"), std::string::npos) << payload;

    // Withdrawn: the tracer is gone, and one kept by a caller writes nothing.
    CrashReportConsent::record(*defaults, false);
    main.runUntilIdle();
    tracer->requestFailed(NetworkEgress::Surface::clipboardSync, 503, NetworkEgress::newTraceID());
    main.runUntilIdle();
    EXPECT_EQ(relay.received().size(), 1u);
}

TEST_F(CrashReportGateTest, WithoutATransportAnApprovedReportFailsVisibly) {
    setDestination(true);
    // Built by hand because makeController() always fills in a transport. Here it stays unset,
    // while the destination is configured.
    CrashReportingControllerSettings settings;
    settings.cacheDirectory = folder.path() / "CrashReporter";
    controller = std::make_unique<CrashReportingController>(*defaults, main, std::move(settings));
    testing::LogCapture log("CrashReporting");
    // notConfirmed and not notConfigured: there is a destination, but the upload couldn't be made.
    // The log line below gives the user's report a visible reason.
    EXPECT_EQ(sendOneOffNow(plantedCrash()), CrashReportOneOffOutcome::notConfirmed);
    const std::vector<std::string> lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "No crash-report transport in this build; the upload was not sent."),
              lines.end());
    EXPECT_TRUE(relay.received().empty());
}

TEST_F(CrashReportGateTest, TheProgramsSettingsKeepTheReporterInTheDataFolderAndSendThroughTheEgress) {
    const CrashReportingControllerSettings settings =
        CrashReportingControllerSettings::standard(folder.path(), egress, main, std::nullopt, std::nullopt);
    EXPECT_EQ(settings.cacheDirectory, folder.path() / "CrashReporter");
    EXPECT_EQ(settings.sdkLogFile, CrashReportingOptions::sdkLogFile());
    // The transport pins what the system resolves; a URL without a host is refused unsent.
    HTTPRequest hostless;
    // The host part is left out, so the request fails before any connection is made. The error
    // comes out of the handle's result().
    hostless.url = "https:///api/1/envelope/";
    auto refused = spawn(main, settings.transport(hostless));
    pumpUntil([&] { return refused.isDone(); });
    EXPECT_THROW(refused.result(), NetworkEgressError);
    EXPECT_TRUE(relay.received().empty());
}

// Nothing but the gate hands crash-report bytes to the network: the crashReports surface is
// named in one place outside the egress itself, and the reporter has no upload of its own.
TEST(CrashReportEgressRoad, OnlyTheGateUsesTheCrashReportSurface) {
    // The test reads the source tree itself, so that tree must be present where the test runs. The
    // tests folder isn't scanned.
    const std::filesystem::path root = VELMORA_SOURCE_DIR;
    std::vector<std::string> users;
    for (const char* tree : {"app", "core", "platform"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / tree)) {
            if (!entry.is_regular_file()) continue;
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".hpp") continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // A plain text search, so a mention in a comment counts as a use too.
            if (text.find("Surface::crashReports") != std::string::npos)
                users.push_back(std::filesystem::relative(entry.path(), root).string());
        }
    }
    // Directory iteration has no defined order, so the list is sorted before it is compared with
    // the expected paths.
    std::sort(users.begin(), users.end());
    EXPECT_EQ(users, (std::vector<std::string>{"app/diagnostics/CrashReportGate.cpp", "platform/net/NetworkEgress.cpp"}));

    // A reporter given no upload sends nothing and still empties its queue.
    CrashReporterClient reporter(CrashReportingOptions::make(relayDSN, CrashReportingOptions::Mode::oneOff, "/tmp/unused",
                                                             [] { return true; }),
                                 {});
    // The event is accepted, so the 0 from flush() below means that no upload was answered, not
    // that there was nothing to send.
    ASSERT_TRUE(reporter.capture(plantedEvent()));
    EXPECT_EQ(syncWait(reporter.flush()), 0u);
    EXPECT_EQ(reporter.queuedCount(), 0u);
}

} // namespace
} // namespace velmora
