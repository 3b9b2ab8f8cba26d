#include "SecurityAuthTestSupport.hpp"

#include "app/audit/AuditTestSupport.hpp"
#include "app/security/auth/AuditExportAuthorizer.hpp"
#include "app/security/auth/SecurityManager.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

struct ScriptedExportOperations {
    bool allowed = true;
    bool required = false;
    // 1 yes, 0 no, -1 a SecurityError, -2 an AuditError
    int authentication = 1;
    int authentications = 0;
    std::vector<std::pair<std::string, std::string>> denials;

    AuditExportAuthorizer::Operations operations() {
        return {[this]() -> Task<bool> { co_return allowed; }, [this]() -> Task<bool> { co_return required; },
                [this]() -> Task<bool> {
                    ++authentications;
                    if (authentication == -1) throw SecurityError(SecurityError::Code::authenticationFailed);
                    if (authentication == -2) throw AuditError::exportFailed("kept as it is");
                    co_return authentication == 1;
                },
                [this](const std::string& reason, const std::string& source) { denials.emplace_back(reason, source); }};
    }
};

TEST(AuditExportAuthorizer, RefusesAsThePolicyAndTheOwnersAnswerSay) {
    struct Case {
        const char* name;
        bool allowed;
        bool required;
        int authentication;
        std::optional<std::string> reason; // none: allowed
        std::string message;
        int authentications;
    };
    const std::string authRequired = "Audit export failed: Authentication required to export audit logs.";
    for (const Case& c : {
             Case{"no policy", true, false, 0, std::nullopt, "", 0},
             Case{"policy forbids", false, true, 1, "admin_policy_denied",
                  "Audit export failed: Audit export is disabled by admin policy.", 0},
             Case{"owner confirmed", true, true, 1, std::nullopt, "", 1},
             Case{"owner declined", true, true, 0, "biometric_auth_declined", authRequired, 1},
             Case{"check failed", true, true, -1, "biometric_auth_error", authRequired, 1},
             Case{"audit error passes through", true, true, -2, std::nullopt, "Audit export failed: kept as it is", 1},
         }) {
        SCOPED_TRACE(c.name);
        ScriptedExportOperations script;
        script.allowed = c.allowed;
        script.required = c.required;
        script.authentication = c.authentication;
        AuditExportAuthorizer authorizer(script.operations());
        std::string thrown;
        try {
            syncWait(authorizer.authorize("SecurityAuditLogger.exportAuditLogsAsCSV"));
        } catch (const AuditError& error) {
            thrown = error.what();
        }
        EXPECT_EQ(thrown, c.message);
        EXPECT_EQ(script.authentications, c.authentications);
        if (c.reason) {
            ASSERT_EQ(script.denials.size(), 1U);
            EXPECT_EQ(script.denials[0].first, *c.reason);
            EXPECT_EQ(script.denials[0].second, "SecurityAuditLogger.exportAuditLogsAsCSV");
        } else {
            EXPECT_TRUE(script.denials.empty());
        }
    }
}

TEST(AuditExportAuthorizer, EveryOperationIsRequired) {
    ScriptedExportOperations script;
    auto operations = script.operations();
    operations.logDenial = nullptr;
    EXPECT_THROW(AuditExportAuthorizer{operations}, std::invalid_argument);
}

class StandardAuditExportAuthorizerTest : public AuditLogTest {
protected:
    void SetUp() override {
        logger = makeLogger();
        security = std::make_shared<SecurityManager>(SecurityManager::Environment{
            main, main, clock, center, *defaults, evaluator, audit, nullptr, nullptr, true});
        standard = AuditExportAuthorizer::standard([this] { return policy; }, security, logger, main);
    }
    std::string authorize(const std::string& source) {
        try {
            runOn(main, standard->authorize(source));
        } catch (const AuditError& error) {
            return error.what();
        }
        return "allowed";
    }

    NotificationCenter center;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::shared_ptr<ScriptedEvaluator> evaluator = std::make_shared<ScriptedEvaluator>();
    std::shared_ptr<RecordingAuthAudit> audit = std::make_shared<RecordingAuthAudit>();
    std::shared_ptr<SecurityManager> security;
    std::shared_ptr<AuditExportAuthorizer> standard;
    AdminAuditExportPolicy policy;
};

TEST_F(StandardAuditExportAuthorizerTest, ReadsThePolicyAtEachCallAndAlwaysAsksTheOwnerAfresh) {
    EXPECT_EQ(authorize("AuditLogExporter"), "allowed") << "no policy enabled";
    policy = {true, true, true};
    evaluator->answers = {true, true};
    EXPECT_EQ(authorize("AuditLogExporter"), "allowed");
    EXPECT_EQ(authorize("AuditLogExporter"), "allowed");
    EXPECT_EQ(evaluator->reasons, (std::vector<std::string>{"Export audit logs", "Export audit logs"}))
        << "a recent success is not reused for an export";

    policy.allowAuditExport = false;
    EXPECT_EQ(authorize("SecurityAuditLogger.exportAuditLogs"),
              "Audit export failed: Audit export is disabled by admin policy.");
    policy.allowAuditExport = true;
    evaluator->answers = {DeviceOwnerCheckOutcome::userCancel};
    EXPECT_EQ(authorize("AuditLogExporter"), "Audit export failed: Authentication required to export audit logs.");

    logger->flushPendingWrites();
    const auto events = logger->readAuditEvents(Date::fromTimePoint(clock.wallNow()).addingTimeInterval(-60),
                                                Date::fromTimePoint(clock.wallNow()).addingTimeInterval(60));
    std::vector<std::map<std::string, std::string>> denials;
    for (const auto& event : events) {
        if (event.type == SecurityAuditEvent::EventType::authorization) denials.push_back(event.details);
    }
    ASSERT_EQ(denials.size(), 2U);
    EXPECT_EQ(denials[0], (std::map<std::string, std::string>{{"action", "audit_export"},
                                                              {"decision", "denied"},
                                                              {"reason", "admin_policy_denied"},
                                                              {"source", "SecurityAuditLogger.exportAuditLogs"}}));
    EXPECT_EQ(denials[1].at("reason"), "biometric_auth_error");
    EXPECT_EQ(denials[1].at("source"), "AuditLogExporter");
}

} // namespace
} // namespace velmora::testing
