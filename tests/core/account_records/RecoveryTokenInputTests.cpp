#include "core/account/identity/RecoveryTokenInput.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Input = RecoveryTokenInput;

TEST(RecoveryTokenInputTest, ClassifiesCodesAndLinks) {
    struct Case {
        std::string text;
        Input expected;
    };
    const std::vector<Case> cases{
        {"123456", Input::otp("123456")},
        {"  \n123456 \n", Input::otp("123456")},
        {"https://auth.example.com/auth/v1/verify?token=abc&type=recovery", Input::tokenHash("abc")},
        {"https://auth.example.com/other?token=abc", Input::otp("abc")},
        {"https://auth.example.com/x?token=abc&token_hash=def", Input::tokenHash("def")},
        // An empty token_hash falls through to token, then to the fragment.
        {"https://auth.example.com/x?token_hash=&token=abc", Input::otp("abc")},
        {"https://auth.example.com/x?token_hash=#token_hash=frag", Input::tokenHash("frag")},
        {"https://app.example.com/cb#access_token=a%2Bb&type=recovery", Input::accessToken("a+b")},
        {"https://app.example.com/cb#token=123456", Input::otp("123456")},
        // Split at the first equals sign; the rest is the value.
        {"https://app.example.com/cb#token=ab=cd", Input::otp("ab=cd")},
        // A later pair replaces an earlier one; empty values and pieces without "=" are dropped.
        {"https://app.example.com/cb#token=one&&bare&token=two&token=", Input::otp("two")},
        // No token at all: the text itself is the code.
        {"https://app.example.com/cb#type=recovery", Input::otp("https://app.example.com/cb#type=recovery")},
        {"not a link", Input::otp("not a link")},
    };
    for (const Case& c : cases) EXPECT_EQ(Input::classify(c.text), c.expected) << c.text;
    EXPECT_FALSE(Input::parseRecoveryURL("123456").has_value());
    EXPECT_FALSE(Input::parseRecoveryURL("https://bad host/?token=1").has_value());
}

TEST(RecoveryTokenInputTest, TellsTheLinkType) {
    EXPECT_EQ(Input::linkType(" https://a.example/x?type=recovery#type=signup "), "recovery");
    EXPECT_EQ(Input::linkType("https://a.example/x?type=#type=magiclink"), "magiclink");
    EXPECT_EQ(Input::linkType("https://a.example/x#access_token=t"), std::nullopt);
    EXPECT_EQ(Input::linkType("123456"), std::nullopt);

    EXPECT_TRUE(Input::isRedeemableAsRecovery("123456"));
    EXPECT_TRUE(Input::isRedeemableAsRecovery("https://a.example/cb#access_token=t&type=recovery"));
    EXPECT_FALSE(Input::isRedeemableAsRecovery("https://a.example/cb#access_token=t&type=signup"));
    EXPECT_FALSE(Input::isRedeemableAsRecovery("https://a.example/cb#type=Recovery"));
}

} // namespace
} // namespace velmora
