/*
 * Tests how log messages are formatted, redacted, filtered by level and handed to a sink. The
 * fixture installs a sink that stores each message as an entry, and tests log through Logger
 * objects and read the entries back. The sink and the minimum level are shared by all loggers, so
 * both are reset after each test.
 */
#include "platform/foundation/Logger.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

struct Entry {
    LogLevel level;
    std::string subsystem;
    std::string category;
    std::string message;
};

class LoggerTests : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = Logger::setSink([this](LogLevel level, const std::string& subsystem, const std::string& category,
                                           const std::string& message) {
            entries_.push_back({level, subsystem, category, message});
        });
    }
    void TearDown() override {
        // The sink's lambda points at this fixture, so it must go before the fixture does. The
        // level is reset as well, or a test that changed it would affect later ones.
        Logger::setSink(previous_);
        Logger::setMinimumLevel(LogLevel::info);
    }

    std::vector<Entry> entries_;
    Logger::Sink previous_;
};

TEST_F(LoggerTests, FillsPlaceholdersInOrderAndRedactsPrivateValues) {
    struct Case {
        const char* format;
        std::vector<LogValue> values;
        const char* expected;
    };
    // Placeholders and values need not match in number: a placeholder without a value becomes
    // empty text, and a spare value is ignored. Only an adjacent pair of braces is a placeholder,
    // and a null string prints as (null).
    const Case cases[] = {
        {"no values", {}, "no values"},
        {"key {} for {}", {pub("k-1"), priv("clip text")}, "key k-1 for <private>"},
        {"{}{}", {priv("a"), pub(7)}, "<private>7"},
        {"flag {} count {}", {pub(true), pub(-3)}, "flag true count -3"},
        {"missing {} and {}", {pub("one")}, "missing one and "},
        {"extra {}", {pub("one"), pub("two")}, "extra one"},
        {"brace { and } alone", {pub("x")}, "brace { and } alone"},
        {"null {}", {pub(static_cast<const char*>(nullptr))}, "null (null)"},
    };
    for (const auto& c : cases) {
        std::string formatted;
        // Each branch writes its values out as a braced list. The default passes exactly two, so a
        // case with three values would need a branch of its own.
        switch (c.values.size()) {
        case 0: formatted = Logger::format(c.format, {}); break;
        case 1: formatted = Logger::format(c.format, {c.values[0]}); break;
        default: formatted = Logger::format(c.format, {c.values[0], c.values[1]}); break;
        }
        EXPECT_EQ(formatted, c.expected) << c.format;
    }
}

TEST_F(LoggerTests, SinkGetsLevelSubsystemCategoryAndRedactedMessage) {
    Logger log("Encryption");
    log.error("Could not open {} with key {}", {pub("clip-7"), priv("secret-key-bytes")});
    log.fault("stop");
    ASSERT_EQ(entries_.size(), 2u);
    EXPECT_EQ(entries_[0].level, LogLevel::error);
    EXPECT_EQ(entries_[0].subsystem, "com.velmora.app");
    EXPECT_EQ(entries_[0].category, "Encryption");
    EXPECT_EQ(entries_[0].message, "Could not open clip-7 with key <private>");
    EXPECT_EQ(entries_[0].message.find("secret"), std::string::npos);
    EXPECT_EQ(entries_[1].level, LogLevel::fault);
    EXPECT_STREQ(logLevelName(LogLevel::notice), "notice");
}

TEST_F(LoggerTests, MessagesBelowTheMinimumLevelAreDropped) {
    Logger log("Keychain");
    Logger::setMinimumLevel(LogLevel::notice);
    log.debug("d");
    log.info("i");
    log.notice("n");
    // With the minimum at notice, debug and info are dropped, while a message exactly at the
    // minimum passes.
    ASSERT_EQ(entries_.size(), 1u);
    EXPECT_EQ(entries_[0].message, "n");

    // The logger was created before this change, yet the new level applies to its next call.
    Logger::setMinimumLevel(LogLevel::debug);
    log.debug("d");
    EXPECT_EQ(entries_.back().message, "d");
}

} // namespace
} // namespace velmora
