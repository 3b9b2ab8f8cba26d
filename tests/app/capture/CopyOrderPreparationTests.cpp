#include "app/capture/CapturePreparation.hpp"
#include "app/capture/CopyOrderPreparation.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace velmora {
namespace {

class RecordingAudit : public SecurityAuditSink {
public:
    void logSecurityEvent(const SecurityAuditEvent& event) override { events.push_back(event); }
    std::vector<SecurityAuditEvent> events;
};

ClipboardData textData(std::string text) {
    ClipboardData data;
    data.text = std::move(text);
    data.contentTypes = {ClipboardContentType::text};
    return data;
}

// Preparations that take a scripted time and log when they start and end;
// "fail" fails, a text starting "flag" is flagged by the validator.
class CopyOrderPreparationTest : public ::testing::Test {
protected:
    CopyOrderPreparationTest()
        : chain_(
              [this](ClipboardData data, CaptureScreening screening) -> Task<CapturePreparation> {
                  return prepare(std::move(data), screening);
              },
              [this](const ClipboardData& data) -> Task<bool> { return validate(data); }, &audit_,
              [this] { return Date::fromTimePoint(executor_.clock().wallNow()); }) {}

    Task<CapturePreparation> prepare(ClipboardData data, CaptureScreening screening) {
        const auto text = *data.text;
        log_.push_back("start " + text);
        ++running_;
        maxRunning_ = std::max(maxRunning_, running_);
        co_await sleepFor(executor_, text == "slow" ? 300ms : 10ms);
        --running_;
        log_.push_back("end " + text);
        if (text == "fail") throw std::runtime_error("encoding failed");
        co_return CapturePreparer::prepareCapture(data, screening, {}, CapturePreparer::defaultHash());
    }
    Task<bool> validate(const ClipboardData& data) {
        co_await sleepFor(executor_, 50ms);
        log_.push_back("validated " + *data.text);
        co_return !data.text->starts_with("flag");
    }
    // One capture pass: prepares and notes how it ended.
    Task<void> pass(std::string text) {
        try {
            auto result = co_await chain_.prepareInCopyOrder(textData(text), CaptureScreening{false, false});
            outcomes_.push_back(text + (std::holds_alternative<PreparedCapture>(result) ? ": prepared" : ": dropped"));
        } catch (const std::exception& error) {
            outcomes_.push_back(text + ": " + error.what());
        }
    }

    ManualExecutor executor_;
    RecordingAudit audit_;
    CopyOrderPreparation chain_;
    std::vector<std::string> log_;
    std::vector<std::string> outcomes_;
    int running_ = 0;
    int maxRunning_ = 0;
};

TEST_F(CopyOrderPreparationTest, PreparationsRunOneAtATimeInCallOrderWithTheirValidation) {
    const Date started = Date::fromTimePoint(executor_.clock().wallNow());
    spawn(executor_, pass("slow"));
    spawn(executor_, pass("fail"));
    spawn(executor_, pass("flag"));
    spawn(executor_, pass("quick"));
    executor_.runUntilIdle();
    executor_.advance(2s);

    EXPECT_EQ(maxRunning_, 1);
    EXPECT_EQ(log_, (std::vector<std::string>{"start slow", "end slow", "validated slow", "start fail", "end fail",
                                              "start flag", "end flag", "validated flag", "start quick", "end quick",
                                              "validated quick"}));
    EXPECT_EQ(outcomes_, (std::vector<std::string>{"slow: prepared", "fail: encoding failed", "flag: prepared",
                                                   "quick: prepared"}))
        << "a failed preparation fails its own pass only; a flagged capture is still kept";
    ASSERT_EQ(audit_.events.size(), 1u);
    EXPECT_EQ(audit_.events[0].details.at("threatType"), "clipboard_content_validation_flag");
    EXPECT_EQ(audit_.events[0].details.at("contentLength"), "4");
    EXPECT_EQ(audit_.events[0].details.at("contentTypes"), "text");
    EXPECT_EQ(audit_.events[0].severity, SecurityAuditEvent::Severity::warning);
    // Dated when the copy was flagged (the viewer reads entries by date), by the person logged in.
    EXPECT_GT(audit_.events[0].timestamp, started);
    EXPECT_LE(audit_.events[0].timestamp, Date::fromTimePoint(executor_.clock().wallNow()));
    EXPECT_EQ(audit_.events[0].details.at("detected"), audit_.events[0].timestamp.iso8601String());
    EXPECT_EQ(audit_.events[0].userId, ProcessInfo::userName());
}

TEST_F(CopyOrderPreparationTest, ALaterCallWaitsEvenWhenItsPassStartsFirstOnTheExecutor) {
    // The second pass is already running when the first has not finished: it still waits.
    spawn(executor_, pass("slow"));
    executor_.advance(100ms);
    spawn(executor_, pass("quick"));
    executor_.advance(100ms);
    EXPECT_EQ(log_, (std::vector<std::string>{"start slow"}));
    executor_.advance(1s);
    EXPECT_EQ(outcomes_, (std::vector<std::string>{"slow: prepared", "quick: prepared"}));
}

// The audit entry of a flagged copy gives its length in characters, as the preparation counted
// them: neither bytes nor UTF-16 units.
TEST_F(CopyOrderPreparationTest, AFlaggedCopyIsAuditedWithItsLengthInCharacters) {
    const struct {
        std::string text;
        std::string length;
    } cases[] = {
        {"flag", "4"},
        {"flag e\u0301t\u00e9", "8"},             // a combining accent joins its letter
        {"flag \U0001F44D\U0001F3FD\U0001F1EB\U0001F1F7", "7"}, // a toned thumb and a flag
        {"flag \u65e5\u672c", "7"},
    };
    for (const auto& c : cases) {
        spawn(executor_, pass(c.text));
        executor_.advance(1s);
        ASSERT_FALSE(audit_.events.empty()) << c.text;
        EXPECT_EQ(audit_.events.back().details.at("contentLength"), c.length) << c.text;
    }
    EXPECT_EQ(audit_.events.size(), std::size(cases));
}

TEST(CapturePreparerTest, ScreensForPasswordsAndSecrets) {
    CaptureSecretScreen screen;
    screen.hasContentFinding = [](std::string_view t) { return t.find("ghp_") != std::string_view::npos || t.starts_with("password:"); };
    screen.hasGenericCredentialFinding = [](std::string_view t) { return t.starts_with("password:"); };
    screen.isRegisteredSecret = [](std::string_view t) { return t == "K9#mP2$vQ7"; };
    screen.isSymbolBearingPassword = [](std::string_view t) { return t == "K9#mP2$vQ7"; };
    screen.containsSecretBeyondBound = [](std::string_view t) { return t.size() > 100 && t.ends_with("ghp_late"); };
    using Exclusion = PasswordCapturePolicy::Exclusion;
    struct Case {
        std::optional<std::string> text;
        CaptureScreening screening;
        std::string verdict;
        bool secret;
    };
    const std::string longText = std::string(200, 'a') + "ghp_late";
    const std::vector<Case> cases{
        {"token ghp_abc", {false, false}, "prepared", true},
        {"token ghp_abc", {false, true}, "doNotStore", false},
        {"password: hunter2", {true, false}, "labelledCredential", false},
        {"password: hunter2", {true, true}, "labelledCredential", false},
        {"K9#mP2$vQ7", {false, true}, "doNotStore", false},
        {"K9#mP2$vQ7", {true, false}, "labelledCredential", false},
        {"plain words", {true, true}, "prepared", false},
        {std::nullopt, {true, true}, "prepared", false},
        {longText, {false, false}, "prepared", true},
        {longText, {true, false}, "prepared", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(image)"));
        ClipboardData data;
        data.text = c.text;
        if (!c.text) data.image = Bytes{1, 2, 3};
        const auto result = CapturePreparer::prepareCapture(data, c.screening, screen, CapturePreparer::defaultHash());
        if (c.verdict == "prepared") {
            ASSERT_TRUE(std::holds_alternative<PreparedCapture>(result));
            const auto& prepared = std::get<PreparedCapture>(result);
            EXPECT_EQ(prepared.containsContentSecret, c.secret);
            EXPECT_EQ(prepared.contentHash.size(), 64u);
            EXPECT_EQ(prepared.data.text, c.text);
            EXPECT_EQ(prepared.payloadSize, prepared.data.encode().size());
        } else if (c.verdict == "doNotStore") {
            EXPECT_TRUE(std::holds_alternative<DoNotStoreSecret>(result));
        } else {
            ASSERT_TRUE(std::holds_alternative<Exclusion>(result));
            EXPECT_EQ(std::get<Exclusion>(result), Exclusion::labelledCredential);
        }
    }
}

TEST(CapturePreparerTest, TheLiveScreenAndAnUnconfiguredOneUseTheSecretScanner) {
    ClipboardData data;
    data.text = "token: ghp_1234567890abcdefghijklmnopqrstuvwxYZ";
    for (const auto& [name, screen] : {std::pair{"live", CaptureSecretScreen::live()}, std::pair{"unconfigured", CaptureSecretScreen{}}}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(screen.contentFinding(*data.text));
        EXPECT_TRUE(std::holds_alternative<DoNotStoreSecret>(
            CapturePreparer::prepareCapture(data, {false, true}, screen, CapturePreparer::defaultHash())));
        const auto kept = CapturePreparer::prepareCapture(data, {false, false}, screen, CapturePreparer::defaultHash());
        ASSERT_TRUE(std::holds_alternative<PreparedCapture>(kept));
        EXPECT_TRUE(std::get<PreparedCapture>(kept).containsContentSecret);
    }
}

TEST(CapturePreparerTest, RunsOffTheCallersExecutor) {
    ManualExecutor main;
    ManualExecutor concurrent;
    ClipboardData data;
    data.text = "hello";
    auto handle = spawn(main, CapturePreparer::prepareCaptureOn(concurrent, data, {}, {}, CapturePreparer::defaultHash()));
    main.runUntilIdle();
    EXPECT_FALSE(handle.isDone());
    concurrent.runUntilIdle();
    main.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_TRUE(std::holds_alternative<PreparedCapture>(handle.result()));
}

} // namespace
} // namespace velmora
