// The format check of a carried token, and how a signed token is carried
// through it.
#include "TokenTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::invitation_token_format_tests {

using testing::TokenFixture;
using testing::tokenErrorOf;
using Code = InvitationTokenError::Code;

// One row of a table of texts. `name` labels a failure through SCOPED_TRACE, and `passes` is read
// by the boundary test alone, since the other table holds nothing but refused texts.
struct FormatCase {
    const char* name;
    std::string token;
    bool passes;
};

// Repeats the alphabet until `length` is covered and cuts off the rest, so a text of any length
// holds valid characters only. A length of 0 gives an empty text, and the loop relies on the
// alphabet not being empty.
std::string alphabetRun(std::size_t length) {
    std::string text;
    while (text.size() < length) {
        text += InvitationTokens::validTokenCharacters;
    }
    text.resize(length);
    return text;
}

std::string repeated(const std::string& piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

TEST(InvitationTokenFormatTest, LengthAndAlphabetBoundaries) {
    // Forty characters lie well inside the limits of 32 and 128, so a row that adds a character to
    // `base` can fail only because of that character. The NUL is added as a one-character string,
    // because a "\0" literal would add nothing.
    const std::string base = alphabetRun(40);
    const std::vector<FormatCase> cases{
        {"empty", "", false},
        {"31 characters", alphabetRun(31), false},
        {"32 characters", alphabetRun(32), true},
        {"the whole alphabet", std::string(InvitationTokens::validTokenCharacters), true},
        {"128 characters", alphabetRun(128), true},
        {"129 characters", alphabetRun(129), false},
        {"a plus", base + "+", false},
        {"a slash", base + "/", false},
        {"padding", base + "=", false},
        {"a dot", base.substr(0, 20) + "." + base.substr(20), false},
        {"a space", base.substr(0, 20) + " " + base.substr(20), false},
        {"a line break at the end", base + "\n", false},
        {"a NUL", base + std::string(1, '\0'), false},
        // 16 two-byte characters are 32 bytes: still refused, each byte is outside the alphabet.
        {"non-ASCII letters", repeated("\xC3\xA9", 16), false},
        {"an e with accent", base + "\xC3\xA9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The check reports through an exception, so a text that passes shows up as an empty
        // optional.
        const auto error = tokenErrorOf([&] { InvitationTokens::validateTokenFormat(c.token); });
        if (c.passes) {
            EXPECT_EQ(error, std::nullopt);
        } else {
            EXPECT_EQ(error, Code::invalidTokenFormat);
        }
    }
}

TEST(InvitationTokenFormatTest, TheErrorCarriesTheJoinSheetsDescriptions) {
    // The strings are compared by content, so a change of wording fails here.
    EXPECT_STREQ(InvitationTokenError(Code::invalidTokenFormat).what(), "Invalid invitation token format");
    EXPECT_STREQ(InvitationTokenError(Code::rateLimitExceeded).what(), "Too many invitations sent recently");
    EXPECT_STREQ(InvitationTokenError(Code::invalidTokenSignature).what(), "Invalid invitation token signature");
    EXPECT_STREQ(InvitationTokenError(Code::invitationExpired).what(), "This invitation has expired");
}

using CarriedTokenTest = TokenFixture;

TEST_F(CarriedTokenTest, ASignedTokenPassesTheWholeCheck) {
    const std::string token = tokens.signToken(payload());
    // A signed token is longer than a plain one may be and contains a dot, so the plain check
    // refuses it. The carried check has to know the signed form as well.
    ASSERT_GT(token.size(), InvitationTokens::maximumTokenLength);
    EXPECT_EQ(tokenErrorOf([&] { InvitationTokens::validateTokenFormat(token); }), Code::invalidTokenFormat);
    EXPECT_TRUE(InvitationTokens::isCarriedTokenFormat(token));
    EXPECT_EQ(tokens.validateToken(token), payload());
}

TEST_F(CarriedTokenTest, TextsRefusedByTheirFormatCountNoAttempt) {
    const std::string signedToken = tokens.signToken(payload());
    // The rows cover both forms: without a dot the plain limits apply, with one the rules for
    // signed tokens, whose alphabet is that of standard Base64 and so has no "-".
    const std::vector<FormatCase> cases{
        {"a plain token too short", alphabetRun(31), false},
        {"a plain token with a plus", alphabetRun(40) + "+", false},
        {"a signed token with a space", signedToken.substr(0, 30) + " " + signedToken.substr(30), false},
        {"a signed token with a URL-safe character", "-" + signedToken, false},
        {"a signed token too short", "abc.def", false},
        {"a signed token too long", std::string(InvitationTokens::maximumSignedTokenLength, 'A') + "." + signedToken,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(InvitationTokens::isCarriedTokenFormat(c.token));
        EXPECT_EQ(tokenErrorOf([&] { tokens.validateToken(c.token); }), Code::invalidTokenFormat);
        // No entry under the token's prefix: the format is checked before the attempt is counted,
        // so malformed text uses up no budget.
        EXPECT_EQ(defaults->objectForKey(InvitationTokens::validationAttemptKey(c.token)), std::nullopt);
    }
}

TEST_F(CarriedTokenTest, APlainTokenIsCountedAndThenFailsForWantOfASignature) {
    // The random token of an invitation record: 43 characters of the alphabet.
    const std::string plain = alphabetRun(43);
    EXPECT_TRUE(InvitationTokens::isCarriedTokenFormat(plain));
    // The text passes the carried check but has no dot to split at, so decoding refuses it with
    // the same code a malformed text gets. Only the stored attempt tells the two refusals apart.
    EXPECT_EQ(tokenErrorOf([&] { tokens.validateToken(plain); }), Code::invalidTokenFormat);
    const auto attempts = defaults->arrayForKey(InvitationTokens::validationAttemptKey(plain));
    // Stops the test if nothing was stored, since the next line dereferences the optional.
    ASSERT_TRUE(attempts);
    EXPECT_EQ(attempts->size(), 1u);
}

} // namespace velmora::invitation_token_format_tests
