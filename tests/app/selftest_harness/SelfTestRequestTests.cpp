/*
 * Table-driven checks of the static SelfTestHarness functions that turn environment variables and
 * arguments into decisions: whether a run is asked for, how long its waits may last and how
 * content types are listed. The tests share no state and start no run; each row builds its own
 * input. The request check goes through KeychainManager as well, so a change to the accepted
 * spellings has to be made on both sides.
 */
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/model/ClipboardContentTypeSet.hpp"
#include "app/selftest/SelfTestHarness.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Environment = std::map<std::string, std::string>;
using Arguments = std::vector<std::string>;

// The harness and the keychain manager (which decides once per process whether keys are read
// for a self-test run) must answer alike.
TEST(SelfTestRequest, OnlyTheExactSpellingsAskForARun) {
    struct Case {
        Environment environment;
        Arguments arguments;
        bool requested;
    };
    // Either source is enough, so the flag wins even with VELMORA_SELFTEST set to "0". The flag
    // may stand anywhere after the program name, but case, dashes and the absence of "=1" must
    // match exactly.
    const Case cases[] = {
        {{{"VELMORA_SELFTEST", "1"}}, {"velmora"}, true},
        {{}, {"velmora", "--selftest"}, true},
        {{}, {"velmora", "--self-test"}, true},
        {{}, {"velmora", "--testing", "--self-test"}, true},
        {{{"VELMORA_SELFTEST", "0"}}, {"velmora", "--selftest"}, true},
        {{}, {"velmora"}, false},
        {{{"VELMORA_SELFTEST", "true"}}, {"velmora"}, false},
        {{{"VELMORA_SELFTEST", " 1"}}, {"velmora"}, false},
        {{{"VELMORA_SELFTEST", ""}}, {"velmora"}, false},
        {{{"VELMORA_SELFTEST_NO_EXIT", "1"}}, {"velmora"}, false},
        {{}, {"velmora", "--selftest=1"}, false},
        {{}, {"velmora", "--self-test=1"}, false},
        {{}, {"velmora", "--SELFTEST"}, false},
        {{}, {"velmora", "--Self-Test"}, false},
        {{}, {"velmora", "selftest"}, false},
        {{}, {"velmora", "-selftest"}, false},
    };
    for (const Case& c : cases) {
        // The ternary keeps begin() from being dereferenced on an empty map.
        const std::string shown =
            c.arguments.back() + (c.environment.empty()
                                      ? ""
                                      : " with " + c.environment.begin()->first + "=" + c.environment.begin()->second);
        SCOPED_TRACE(shown);
        EXPECT_EQ(SelfTestHarness::isRequested(c.environment, c.arguments), c.requested);
        EXPECT_EQ(KeychainManager::isSelfTestRequested(c.environment, c.arguments), c.requested);
    }
}

TEST(SelfTestRequest, DecimalIntegersAreReadStrictly) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> value;
    };
    // Text beyond the int64 range gives no value instead of wrapping or clamping:
    // 9223372036854775807 is read, one more is not. The lowest value comes from numeric_limits
    // because C++ has no negative literals, and its digits without the sign do not fit the type.
    const Case cases[] = {
        {"200", 200},
        {"+200", 200},
        {"-40", -40},
        {"0", 0},
        {"007", 7},
        {"9223372036854775807", 9223372036854775807LL},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"12ms", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"1.5", std::nullopt},
        {"+-1", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases) {
        // The quotes make the rows with an empty text or a space at either end readable in a
        // failure.
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(SelfTestHarness::parseDecimalInteger(c.text), c.value);
    }
}

TEST(SelfTestRequest, EachBoundFallsBackToItsDefault) {
    struct Case {
        // No value leaves the variable unset, which is a different input from one set to an empty
        // text, though both end in the defaults.
        std::optional<std::string> value;
        std::int64_t historyLoad;
        std::int64_t capture;
    };
    // Only text that does not parse falls back. "0" and "-5" are numbers and come through
    // unchanged, so the waits themselves have to cope with a bound below zero.
    const Case cases[] = {
        {std::nullopt, 15000, 5000}, {"", 15000, 5000}, {"letters", 15000, 5000},
        {"+200", 200, 200},          {"0", 0, 0},       {"-5", -5, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        Environment history;
        Environment capture;
        // The same text goes into two separate maps, so a function that read the other's variable
        // would return 200 instead of its default in the "+200" row.
        if (c.value) {
            history["VELMORA_SELFTEST_HISTORY_LOAD_WAIT_MS"] = *c.value;
            capture["VELMORA_SELFTEST_MAX_WAIT_MS"] = *c.value;
        }
        EXPECT_EQ(SelfTestHarness::historyLoadMaxWaitMs(history), c.historyLoad);
        EXPECT_EQ(SelfTestHarness::captureMaxWaitMs(capture), c.capture);
        // Each bound reads its own variable only.
        EXPECT_EQ(SelfTestHarness::historyLoadMaxWaitMs(capture), 15000);
        EXPECT_EQ(SelfTestHarness::captureMaxWaitMs(history), 5000);
    }
}

TEST(SelfTestRequest, ContentTypesAreListedSortedByRawValue) {
    using T = ClipboardContentType;
    // Declaration order is text, rtf, html, richText, …, url, code: the list is by name instead.
    EXPECT_EQ(SelfTestHarness::contentTypeList({T::url, T::text, T::html, T::richText}), "html,richText,text,url");
    EXPECT_EQ(SelfTestHarness::contentTypeList({T::text}), "text");
    // An empty set gives an empty text, with no separator.
    EXPECT_EQ(SelfTestHarness::contentTypeList({}), "");
}

} // namespace
} // namespace velmora
