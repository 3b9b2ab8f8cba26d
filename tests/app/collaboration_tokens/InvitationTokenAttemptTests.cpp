// The limit on validation attempts: per 8-character prefix, 10 within 60
// seconds, kept in the defaults across restarts.
#include "TokenTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::invitation_token_attempt_tests {

using testing::TokenFixture;
using testing::tokenErrorOf;
using Code = InvitationTokenError::Code;

// `tokenA` and `tokenB` agree in their first eight characters and differ after them. `otherPrefix`
// differs from `tokenA` in the eighth character alone.
const std::string tokenA = "abcdefgh" + std::string(40, 'A');
const std::string tokenB = "abcdefgh" + std::string(40, 'B');
const std::string otherPrefix = "abcdefgX" + std::string(40, 'A');

class AttemptLimitTest : public TokenFixture {
protected:
    // Gives an empty list when nothing, or something other than an array, is stored. Elements that
    // are not dates are left out, so a comparison with the result covers the dates alone.
    std::vector<Date> storedAttempts(const std::string& token) {
        std::vector<Date> dates;
        if (const auto array = defaults->arrayForKey(InvitationTokens::validationAttemptKey(token))) {
            for (const auto& value : *array) {
                if (value.is<Date>()) {
                    dates.push_back(*value.getIf<Date>());
                }
            }
        }
        return dates;
    }
    // A refused attempt throws out of this loop and fails the test, so `count` has to fit into
    // what is left of the budget.
    void attemptTimes(const std::string& token, int count) {
        for (int i = 0; i < count; ++i) {
            tokens.checkTokenValidationRateLimit(token);
        }
    }
};

TEST_F(AttemptLimitTest, TheEleventhAttemptWithinAMinuteFailsAndWritesNothing) {
    EXPECT_EQ(InvitationTokens::validationAttemptKey(tokenA), "token_validation_abcdefgh");
    // Attempts fall at 0, 5, and so on up to 45 seconds, and the clock ends at 50. The oldest is
    // then 50 seconds old, so all ten still count.
    for (int i = 0; i < 10; ++i) {
        tokens.checkTokenValidationRateLimit(tokenA);
        clock.advance(std::chrono::seconds(5));
    }
    const auto before = storedAttempts(tokenA);
    ASSERT_EQ(before.size(), 10u);
    EXPECT_EQ(before.front(), now().addingTimeInterval(-50));

    EXPECT_EQ(tokenErrorOf([&] { tokens.checkTokenValidationRateLimit(tokenA); }), Code::rateLimitExceeded);
    // The refused attempt is not recorded. If it were, repeated tries would keep pushing back the
    // moment when the prefix is free again.
    EXPECT_EQ(storedAttempts(tokenA), before);
}

TEST_F(AttemptLimitTest, TokensSharingTheirFirstEightCharactersShareOneBudget) {
    // Six and four make the ten of the shared prefix, so the next attempt fails for either token,
    // though neither used ten itself.
    attemptTimes(tokenA, 6);
    attemptTimes(tokenB, 4);
    EXPECT_EQ(tokenErrorOf([&] { tokens.checkTokenValidationRateLimit(tokenA); }), Code::rateLimitExceeded);
    EXPECT_EQ(tokenErrorOf([&] { tokens.checkTokenValidationRateLimit(tokenB); }), Code::rateLimitExceeded);
    // One character differs within the prefix: a budget of its own.
    attemptTimes(otherPrefix, 10);
    EXPECT_EQ(storedAttempts(otherPrefix).size(), 10u);
}

TEST_F(AttemptLimitTest, AttemptsLeaveTheWindowAfterSixtySeconds) {
    // Nine attempts at 0 seconds and one at 30 fill the budget, so another at 30 is refused. At 60
    // the nine are exactly 60 seconds old and drop out, which leaves the one from 30 and the new
    // one.
    attemptTimes(tokenA, 9);
    clock.advance(std::chrono::seconds(30));
    tokens.checkTokenValidationRateLimit(tokenA);
    EXPECT_EQ(tokenErrorOf([&] { tokens.checkTokenValidationRateLimit(tokenA); }), Code::rateLimitExceeded);

    // Exactly 60 seconds after the first nine: they no longer count, and the
    // next attempt drops them from storage.
    clock.advance(std::chrono::seconds(30));
    tokens.checkTokenValidationRateLimit(tokenA);
    EXPECT_EQ(storedAttempts(tokenA), (std::vector<Date>{now().addingTimeInterval(-30), now()}));
}

TEST_F(AttemptLimitTest, TheLimitHoldsAcrossARestart) {
    attemptTimes(tokenA, 10);

    // A new limiter over the same defaults.
    InvitationTokens again(std::make_shared<KeychainInvitationSigningKeyStore>(*keychain), clock, *defaults);
    // `tokenB` meets the attempts made with `tokenA` through another instance, so the count lives
    // in the defaults and not in the object.
    EXPECT_EQ(tokenErrorOf([&] { again.checkTokenValidationRateLimit(tokenB); }), Code::rateLimitExceeded);

    // A new process: the defaults are read back from what was saved.
    auto reloaded = makeDefaults(defaultsStore->savedValues());
    InvitationTokens restarted(std::make_shared<KeychainInvitationSigningKeyStore>(*keychain), clock, *reloaded);
    EXPECT_EQ(tokenErrorOf([&] { restarted.checkTokenValidationRateLimit(tokenA); }), Code::rateLimitExceeded);
    // All ten attempts were made at the same instant, so 61 seconds later none is left in the
    // window.
    clock.advance(std::chrono::seconds(61));
    EXPECT_EQ(tokenErrorOf([&] { restarted.checkTokenValidationRateLimit(tokenA); }), std::nullopt);
}

TEST_F(AttemptLimitTest, AStoredValueThatIsNoListOfDatesStartsAnew) {
    const std::string key = InvitationTokens::validationAttemptKey(tokenA);
    // Nine dates, a text and one more date: ten dates in all. Skipping just the text would leave a
    // full budget and refuse the attempt, so the check passes only if the whole list is dropped.
    DefaultsValue::Array mixed(9, DefaultsValue(now()));
    mixed.emplace_back("yesterday");
    mixed.emplace_back(now());
    const std::vector<DefaultsValue> values{DefaultsValue("ten attempts"), DefaultsValue(std::int64_t{10}),
                                            DefaultsValue(std::move(mixed))};
    for (const auto& value : values) {
        // Overwrites the valid list that the round before left behind, so each value is met on its
        // own.
        defaults->set(key, value);
        tokens.checkTokenValidationRateLimit(tokenA);
        EXPECT_EQ(storedAttempts(tokenA), std::vector<Date>{now()});
    }
}

TEST_F(AttemptLimitTest, EveryCheckedValidationCountsWhetherItSucceedsOrNot) {
    const std::string good = tokens.signToken(payload());
    std::string forged = good;
    // Picks a character that surely differs from the last one. A 32-byte code ends in "=" in
    // Base64, so "A" takes its place and the part decodes to 33 bytes.
    forged.back() = forged.back() == 'A' ? 'B' : 'A';
    // The forged token differs only at its end, so both share a budget.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tokens.validateToken(good), payload());
        EXPECT_EQ(tokenErrorOf([&] { tokens.validateToken(forged); }), Code::invalidTokenSignature);
    }
    // Five rounds of two validations used up the ten. Even the good token is now refused, because
    // the limit is checked before the signature.
    EXPECT_EQ(tokenErrorOf([&] { tokens.validateToken(good); }), Code::rateLimitExceeded);
    EXPECT_EQ(storedAttempts(good).size(), 10u);
}

} // namespace velmora::invitation_token_attempt_tests
