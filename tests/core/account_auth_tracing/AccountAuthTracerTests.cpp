/*
 * Checks how sign-in and unlock flows turn into one trace transaction each, with a child span per
 * stage, and that nothing but listed data stays on them. A scoped flow trace takes its tracer from
 * a process-wide registry; the tracer asks for consent, starts a transaction through the factory
 * the fixture passes in, and the finished transaction ends up in a sink that the tests read. Some
 * tests call the tracer directly and leave the registry alone. The registry is shared by the whole
 * process, so the fixture clears it after each test.
 */
#include "core/account/identity/AccountAuthTracing.hpp"
#include "core/account/identity/CrashReportAccountAuthTracer.hpp"

#include "platform/crashreport/RequestTracerSpans.hpp"
#include "platform/runtime/CancelledError.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace velmora {
namespace {

// Keeps what it is given instead of sending it. One mutex guards both the transactions and the log
// count, so recording and reading may happen on different threads.
class AuthTraceKeepingSink final : public TraceSink {
public:
    void recordTransaction(FinishedTransaction transaction) override {
        MutexLock lock(mutex_);
        transactions_.push_back(std::move(transaction));
    }
    void writeLog(std::string, CrashReporterLogAttributes) override {
        MutexLock lock(mutex_);
        ++logs_;
    }
    // Returns a copy, so the caller can go on using the result after the lock is released and
    // while more transactions arrive.
    std::vector<FinishedTransaction> transactions() const {
        MutexLock lock(mutex_);
        return transactions_;
    }
    int logs() const {
        MutexLock lock(mutex_);
        return logs_;
    }

private:
    // Mutable because the const readers have to lock it too.
    mutable Mutex mutex_;
    std::vector<FinishedTransaction> transactions_ GUARDED_BY(mutex_);
    int logs_ GUARDED_BY(mutex_) = 0;
};

// The tracer is built for each test but not registered. A test that goes through
// AccountAuthFlowTrace has to call setTracer first, otherwise it would record nothing.
class AccountAuthTracerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both callbacks capture the fixture and read its members when called, not when built.
        // Changing consent or replacing sink in the middle of a test therefore affects the next
        // flow of the same tracer.
        tracer = std::make_shared<CrashReportAccountAuthTracer>([this] { return consent.load(); },
                                                                [this](std::string name, std::string op) {
                                                                    // Counts starts, not ends, so a transaction that was
                                                                    // started but never finished is noticed as well.
                                                                    ++started;
                                                                    return TraceSpan::startTransaction(
                                                                        std::move(name), std::move(op), sink);
                                                                });
    }
    // The tracer's callbacks point into this fixture, so it must not stay registered once the
    // fixture is gone.
    void TearDown() override { AccountAuthTraceRegistry::setTracer(nullptr); }

    // The one transaction the sink got, with its spans.
    FinishedTransaction onlyTransaction() const {
        const auto transactions = sink->transactions();
        EXPECT_EQ(transactions.size(), 1u);
        // EXPECT_EQ does not stop the test, so an empty list has to be handled here. The default
        // value then makes the caller's checks fail without reading past the end.
        return transactions.empty() ? FinishedTransaction{} : transactions[0];
    }

    std::atomic<bool> consent{true};
    std::atomic<int> started{0};
    std::shared_ptr<AuthTraceKeepingSink> sink = std::make_shared<AuthTraceKeepingSink>();
    std::shared_ptr<CrashReportAccountAuthTracer> tracer;
};

// Builds the complete data expected on a stage span. Since it is compared for equality, one extra
// key on the span is enough to fail the test. The explicit std::string makes the value text
// instead of leaving the choice to a conversion from a char pointer.
TraceData stageData(const char* stage, const char* outcome) {
    return {{"account.stage", std::string(stage)}, {"account.outcome", std::string(outcome)}};
}

TEST_F(AccountAuthTracerTest, ASignInIsOneTransactionWithAStageSpanPerStep) {
    AccountAuthTraceRegistry::setTracer(tracer);
    {
        AccountAuthFlowTrace trace(AccountAuthFlow::signIn);
        for (auto stage : {AccountAuthStage::authSRP, AccountAuthStage::bootstrap, AccountAuthStage::kdfUnwrap,
                           AccountAuthStage::deviceRegister}) {
            // No stage is ended by hand. Beginning the next one ends the one before it as ok, so
            // for instance bootstrap ends when kdfUnwrap begins.
            trace.beginStage(stage);
        }
        // Ends the last stage, deviceRegister, together with the flow. Leaving the scope
        // afterwards must not finish the flow a second time or change its outcome.
        trace.succeeded();
    }
    const auto sent = onlyTransaction();
    EXPECT_EQ(sent.transaction.name, "account.sign_in");
    EXPECT_EQ(sent.transaction.fields.operation, "account.auth");
    EXPECT_EQ(sent.transaction.fields.description, std::nullopt);
    EXPECT_EQ(sent.transaction.fields.data, (TraceData{{"account.outcome", std::string("ok")}}));
    EXPECT_TRUE(sent.transaction.fields.tags.empty());
    EXPECT_EQ(sent.transaction.status, "ok");

    const std::vector<const char*> stages{"auth_srp", "bootstrap", "kdf_unwrap", "device_register"};
    // An ASSERT, because the loop below indexes the spans by the number of expected stages.
    ASSERT_EQ(sent.spans.size(), stages.size());
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const auto& span = sent.spans[i];
        EXPECT_EQ(span.fields.operation, "account.stage");
        EXPECT_EQ(span.fields.description, stages[i]);
        EXPECT_EQ(span.fields.data, stageData(stages[i], "ok"));
        EXPECT_TRUE(span.fields.tags.empty());
        EXPECT_EQ(span.status, "ok");
        // The stages hang directly under the transaction, side by side, and not one inside the
        // other.
        EXPECT_EQ(span.traceID, sent.transaction.traceID);
        EXPECT_EQ(span.parentSpanID, sent.transaction.spanID);
    }
    EXPECT_EQ(sink->logs(), 0);
}

TEST_F(AccountAuthTracerTest, AFailingStepEndsItsStageAndTheFlowWithItsOutcome) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        const char* outcome;
        const char* status;
    };
    // Outcome and span status are two vocabularies: a failure has the outcome "failed" and the
    // status "aborted", while a cancellation reads "cancelled" in both. The first error's message
    // holds an e-mail address, and the exact comparison of the data below would fail if any of
    // that text were copied into it.
    const std::vector<Case> cases = {
        {"a failure", std::make_exception_ptr(std::runtime_error("wrong password for alice@example.com")), "failed",
         "aborted"},
        {"a cancellation", std::make_exception_ptr(CancelledError()), "cancelled", "cancelled"},
    };
    AccountAuthTraceRegistry::setTracer(tracer);
    for (const auto& c : cases) {
        // Each case gets its own sink, so onlyTransaction finds one transaction per case. The
        // registered tracer picks up the new sink because its factory reads the member at each
        // start.
        sink = std::make_shared<AuthTraceKeepingSink>();
        {
            AccountAuthFlowTrace trace(AccountAuthFlow::unlock);
            trace.beginStage(AccountAuthStage::bootstrap);
            trace.beginStage(AccountAuthStage::kdfUnwrap);
            // Only the running stage takes the error's outcome. Bootstrap had already ended as ok
            // when kdfUnwrap began, and stays that way.
            trace.failed(c.error);
        }
        const auto sent = onlyTransaction();
        EXPECT_EQ(sent.transaction.name, "account.unlock") << c.name;
        EXPECT_EQ(sent.transaction.status, c.status) << c.name;
        EXPECT_EQ(sent.transaction.fields.data, (TraceData{{"account.outcome", std::string(c.outcome)}})) << c.name;
        ASSERT_EQ(sent.spans.size(), 2u) << c.name;
        EXPECT_EQ(sent.spans[0].fields.data, stageData("bootstrap", "ok")) << c.name;
        EXPECT_EQ(sent.spans[1].fields.data, stageData("kdf_unwrap", c.outcome)) << c.name;
        EXPECT_EQ(sent.spans[1].status, c.status) << c.name;
    }
}

TEST_F(AccountAuthTracerTest, WithoutConsentNothingStartsButWhatStartedEnds) {
    // Consent is asked before anything is created: the caller gets a null flow and the factory is
    // not even called.
    consent = false;
    EXPECT_EQ(tracer->startFlow(AccountAuthFlow::signIn), nullptr);
    EXPECT_EQ(started.load(), 0);

    consent = true;
    auto flow = tracer->startFlow(AccountAuthFlow::signIn);
    ASSERT_NE(flow, nullptr);
    auto stage = flow->startStage(AccountAuthStage::authSRP);
    ASSERT_NE(stage, nullptr);
    consent = false;
    // Consent is asked again for each stage, so a running flow can hand out a null stage and
    // callers have to expect that.
    EXPECT_EQ(flow->startStage(AccountAuthStage::bootstrap), nullptr);
    // Ending needs no consent. Were it refused here, the transaction already open would never
    // reach the sink.
    stage->finish(AccountAuthOutcome::ok);
    flow->finish(AccountAuthOutcome::cancelled);
    const auto sent = onlyTransaction();
    EXPECT_EQ(sent.transaction.status, "cancelled");
    ASSERT_EQ(sent.spans.size(), 1u);
    EXPECT_EQ(sent.spans[0].fields.data, stageData("auth_srp", "ok"));
}

TEST_F(AccountAuthTracerTest, OnlyTheFirstFinishCountsAndAFinishedFlowStartsNoStage) {
    auto flow = tracer->startFlow(AccountAuthFlow::unlock);
    ASSERT_NE(flow, nullptr);
    auto stage = flow->startStage(AccountAuthStage::bootstrap);
    ASSERT_NE(stage, nullptr);
    stage->finish(AccountAuthOutcome::failed);
    // Ignored, because the stage already ended as failed. The same holds for the second finish of
    // the flow below, so a late ok cannot cover up a failure.
    stage->finish(AccountAuthOutcome::ok);
    flow->finish(AccountAuthOutcome::failed);
    flow->finish(AccountAuthOutcome::ok);
    EXPECT_EQ(flow->startStage(AccountAuthStage::kdfUnwrap), nullptr);

    const auto sent = onlyTransaction();
    EXPECT_EQ(sent.transaction.status, "aborted");
    EXPECT_EQ(sent.transaction.fields.data, (TraceData{{"account.outcome", std::string("failed")}}));
    ASSERT_EQ(sent.spans.size(), 1u);
    EXPECT_EQ(sent.spans[0].status, "aborted");
    EXPECT_EQ(sent.spans[0].fields.data, stageData("bootstrap", "failed"));
}

TEST_F(AccountAuthTracerTest, AFlowOutlivesTheTracerThatStartedIt) {
    auto flow = tracer->startFlow(AccountAuthFlow::signIn);
    ASSERT_NE(flow, nullptr);
    // Drops the fixture's reference, and this test never registered the tracer. The flow therefore
    // has to hold whatever it needs to start stages and to finish.
    tracer.reset();
    // The returned stage is dropped at once without a finish; the flow can still end as ok.
    EXPECT_NE(flow->startStage(AccountAuthStage::authSRP), nullptr);
    flow->finish(AccountAuthOutcome::ok);
    EXPECT_EQ(onlyTransaction().transaction.status, "ok");
}

TEST_F(AccountAuthTracerTest, AFlowLeftWithoutAnEndFinishesAsFailedAndNoTracerMeansNoTrace) {
    AccountAuthTraceRegistry::setTracer(tracer);
    {
        AccountAuthFlowTrace trace(AccountAuthFlow::signIn);
        // The scope ends with neither succeeded nor failed, as it would on an early return or a
        // passing exception. The destructor then ends both the open stage and the flow as failed.
        trace.beginStage(AccountAuthStage::authSRP);
    }
    const auto sent = onlyTransaction();
    EXPECT_EQ(sent.transaction.status, "aborted");
    ASSERT_EQ(sent.spans.size(), 1u);
    EXPECT_EQ(sent.spans[0].status, "aborted");

    AccountAuthTraceRegistry::setTracer(nullptr);
    {
        // Without a registered tracer the same calls are accepted and do nothing, so callers need
        // no check of their own. Both counts below remain at 1, from the traced flow above.
        AccountAuthFlowTrace untraced(AccountAuthFlow::signIn);
        untraced.beginStage(AccountAuthStage::authSRP);
        untraced.succeeded();
    }
    EXPECT_EQ(sink->transactions().size(), 1u);
    EXPECT_EQ(started.load(), 1);
}

// Calls the two reducing functions directly on spans filled by hand, since the tracer's own spans
// would not carry unlisted data to begin with.
TEST(AccountAuthReductionTest, OnlyTheListedDataOfAValidShapeRemains) {
    auto sink = std::make_shared<AuthTraceKeepingSink>();
    auto transaction = TraceSpan::startTransaction("account.sign_in", "account.auth", sink);
    // Text of the kind that must never stay on a span. It is planted below as a data value, a tag
    // and a description.
    const std::string planted = "alice@example.com sk_live_51Hplanted /home/alice";
    struct StageCase {
        const char* name;
        std::string stageEntry;
        TraceValue outcomeEntry;
        std::optional<AccountAuthStage> expected;
        TraceData kept;
    };
    // An entry stays only if its key is listed and its value is one of the known names; each entry
    // is judged alone. In the second case the span says "kdf_unwrap" where bootstrap is expected,
    // so the stage entry goes while the outcome "failed" stays. With no expected stage, any known
    // stage name is kept.
    const std::vector<StageCase> stageCases = {
        {"valid", "bootstrap", std::string("ok"), AccountAuthStage::bootstrap, stageData("bootstrap", "ok")},
        {"another stage than expected", "kdf_unwrap", std::string("failed"), AccountAuthStage::bootstrap,
         {{"account.outcome", std::string("failed")}}},
        {"no stage expected", "kdf_unwrap", std::string("ok"), std::nullopt, stageData("kdf_unwrap", "ok")},
        {"a stage in another letter case", "Bootstrap", std::string("ok"), std::nullopt,
         {{"account.outcome", std::string("ok")}}},
        {"an outcome that is no outcome", "bootstrap", planted, std::nullopt,
         {{"account.stage", std::string("bootstrap")}}},
        {"an outcome that is not text", "bootstrap", std::int64_t{1}, std::nullopt,
         {{"account.stage", std::string("bootstrap")}}},
    };
    for (const auto& c : stageCases) {
        auto span = transaction->startChild("account.stage", "bootstrap");
        span->update([&](TraceSpanFields& fields) {
            // The unlisted email entry and the tag are added in every case, so even the valid one
            // has something to lose.
            fields.data = {{"account.stage", c.stageEntry}, {"account.outcome", c.outcomeEntry}, {"email", planted}};
            fields.tags = {{"user", planted}};
        });
        CrashReportAccountAuthTracer::keepOnlyListedStage(*span, c.expected);
        EXPECT_EQ(span->fields().data, c.kept) << c.name;
        EXPECT_TRUE(span->fields().tags.empty()) << c.name;
    }

    transaction->update([&](TraceSpanFields& fields) {
        // Both entries must go, for different reasons: the outcome is listed but its value is no
        // outcome, and the stage has a valid value but is not listed for a transaction.
        fields.data = {{"account.outcome", planted}, {"account.stage", std::string("bootstrap")}};
        fields.tags = {{"user", planted}};
        fields.description = planted;
    });
    CrashReportAccountAuthTracer::keepOnlyListedTransaction(*transaction);
    EXPECT_TRUE(transaction->fields().data.empty());
    EXPECT_TRUE(transaction->fields().tags.empty());
    EXPECT_EQ(transaction->fields().description, std::nullopt);
    using Keys = std::set<std::string, std::less<>>;
    // Pins the lists themselves, so allowing a further key cannot happen without a change here.
    EXPECT_EQ(CrashReportAccountAuthTracer::allowedTransactionData(), (Keys{"account.outcome"}));
    EXPECT_EQ(CrashReportAccountAuthTracer::allowedStageData(), (Keys{"account.stage", "account.outcome"}));
}

TEST(AccountAuthNamesTest, RawValuesRoundTripAndNothingElseNamesACase) {
    for (auto flow : {AccountAuthFlow::signIn, AccountAuthFlow::unlock}) {
        EXPECT_EQ(accountAuthFlowFromRawValue(rawValue(flow)), flow);
    }
    for (auto stage : {AccountAuthStage::authSRP, AccountAuthStage::bootstrap, AccountAuthStage::kdfUnwrap,
                       AccountAuthStage::deviceRegister}) {
        EXPECT_EQ(accountAuthStageFromRawValue(rawValue(stage)), stage);
    }
    for (auto outcome : {AccountAuthOutcome::ok, AccountAuthOutcome::cancelled, AccountAuthOutcome::failed}) {
        EXPECT_EQ(accountAuthOutcomeFromRawValue(rawValue(outcome)), outcome);
    }
    EXPECT_EQ(rawValue(AccountAuthFlow::signIn), "account.sign_in");
    EXPECT_EQ(rawValue(AccountAuthStage::kdfUnwrap), "kdf_unwrap");
    // The name of the enumerator is not its raw value, which is "account.sign_in". The lookup is
    // also exact about letter case, as the next check shows.
    EXPECT_EQ(accountAuthFlowFromRawValue("signIn"), std::nullopt);
    EXPECT_EQ(accountAuthStageFromRawValue("Auth_SRP"), std::nullopt);
    // This is the span status of a failed flow, not an outcome.
    EXPECT_EQ(accountAuthOutcomeFromRawValue("aborted"), std::nullopt);
    // A null pointer holds no exception to look at, and rethrowing one is undefined, so it has to
    // be settled as failed beforehand.
    EXPECT_EQ(classifyAccountAuthFailure(nullptr), AccountAuthOutcome::failed);
}

} // namespace
} // namespace velmora
