#pragma once

#include "core/account/identity/AccountAuthTracing.hpp"

#include "platform/crashreport/CrashReporterValue.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace velmora {

class TraceSink;
class TraceSpan;

// Traces account sign-ins and unlocks through the crash reporter: each flow
// is one transaction named by the flow (operation "account.auth"), each stage
// one child span (operation "account.stage", described by the stage), each
// ending with its outcome ("account.outcome") and the matching span status.
// Nothing starts while crash-report consent is withdrawn; whatever started
// ends with its own outcome, consent or not. No other data and no tags leave.
//
// Immutable once built.
class CrashReportAccountAuthTracer final : public AccountAuthTracing {
public:
    using ConsentCheck = std::function<bool()>;
    using TransactionStarter = std::function<std::shared_ptr<TraceSpan>(std::string name, std::string operation)>;

    static constexpr const char* flowOperation = "account.auth";
    static constexpr const char* stageOperation = "account.stage";
    static constexpr const char* stageKey = "account.stage";
    static constexpr const char* outcomeKey = "account.outcome";

    // A missing consent check refuses (nothing is traced); a missing starter
    // starts transactions in the unconnected sink (TraceSink::unconnected()).
    CrashReportAccountAuthTracer(ConsentCheck consentHolds, TransactionStarter startTransaction = {});

    // The installed form: transactions go to `sink`.
    static std::shared_ptr<CrashReportAccountAuthTracer> make(ConsentCheck consentHolds,
                                                              std::shared_ptr<TraceSink> sink);

    std::shared_ptr<AccountAuthFlowSpan> startFlow(AccountAuthFlow flow) override;

    // "ok", "cancelled" and "aborted" for ok, cancelled and failed.
    static std::string spanStatus(AccountAuthOutcome outcome);

    static const std::set<std::string, std::less<>>& allowedTransactionData();
    static const std::set<std::string, std::less<>>& allowedStageData();

    // Keeps only "account.outcome" naming a valid outcome; drops every tag and the description.
    static void keepOnlyListedTransaction(TraceSpan& span);
    // Keeps only "account.stage" naming a valid stage (the expected one, when
    // given) and "account.outcome" naming a valid outcome; drops every tag.
    static void keepOnlyListedStage(TraceSpan& span, std::optional<AccountAuthStage> expectedStage);

    // The same reductions over a span's parts, for the crash reporter's span
    // filter, which applies them again to what leaves.
    static void keepOnlyListedTransaction(CrashReporterObject& data, std::map<std::string, std::string>& tags,
                                          std::optional<std::string>& description);
    static void keepOnlyListedStage(CrashReporterObject& data, std::map<std::string, std::string>& tags,
                                    std::optional<AccountAuthStage> expectedStage);

private:
    bool consentHolds() const;

    const ConsentCheck consentHolds_;
    const TransactionStarter startTransaction_;
};

} // namespace velmora
