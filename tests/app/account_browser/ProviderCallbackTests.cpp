/*
 * Pins down how a callback link is turned into either an authorization code or a sign-in error,
 * and how the state it must carry is first read from the authorize URL. Both are tested as plain
 * functions on strings, with no browser, inbox or executor. The completion handler is then checked
 * to pass on the same reading of a link.
 */
#include "app/account/SystemProviderAuthenticator.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Result = SystemProviderAuthenticator::CallbackResult;

// Mixed case on purpose: the table also sends "zx3_state-value", which a comparison that ignores
// case would accept. Its characters need no escaping, so it can be appended to a query as it is.
const std::string expected = "Zx3_state-Value";

// Serves the failure messages alone. A result holds either a code or an OAuthSignInError, so once
// the string is ruled out, std::get for the error cannot throw.
std::string describe(const Result& result) {
    if (const auto* code = std::get_if<std::string>(&result)) return "code \"" + *code + "\"";
    const auto& error = std::get<OAuthSignInError>(result);
    return std::string(error.what()) + " (kind " + std::to_string(static_cast<int>(error.kind())) + ")";
}

// Naming the alternative here keeps a code and an error distinct in the table, where a bare string
// literal would not show which outcome is meant.
Result code(std::string value) { return value; }
Result failure(OAuthSignInError error) { return error; }

TEST(ProviderCallbackTest, ReadsTheCallbackAgainstTheExpectedState) {
    const std::string base = "velmora://auth/callback";
    const auto noCode = failure(OAuthSignInError::provider("no authorization code in callback"));
    const auto noURL = failure(OAuthSignInError::provider("no callback URL"));
    const auto mismatch = failure(OAuthSignInError::stateMismatch());
    const auto cancelled = failure(OAuthSignInError::cancelled());
    // Mixes both encodings of a space, plus signs and %20. The refusal is recognised only after
    // decoding, as "PreSignUp failed with error the provider has not verified this address."
    const std::string unverified =
        "PreSignUp+failed+with+error+the%20provider%20has%20not%20verified%20this%20address.";
    const std::string taken = "PreSignUp%20failed%20with%20error%20an%20account%20already%20has%20this%20address.";
    struct Case {
        const char* name;
        std::optional<std::string> url;
        Result expected;
    };
    // The cases fix an order of checks. A link that is missing, unreadable or without a query ends
    // first. An error item comes next and wins over a code, but a state that decodes to something
    // else, even to an empty string, is a mismatch before the error is looked at. Without an error
    // the state must match before the code is read, so "?" alone is a mismatch and not a missing
    // code. Note %zz against %FF: the first is no escape and spoils the whole link, the second is
    // a valid escape whose byte is not UTF-8 and spoils just its own item.
    const std::vector<Case> cases{
        {"the expected state and a code", base + "?code=abc123&state=" + expected, code("abc123")},
        {"the state may come first", base + "?state=" + expected + "&code=abc123", code("abc123")},
        {"a plus sign in the code becomes a space", base + "?code=a+b&state=" + expected, code("a b")},
        {"a percent-encoded plus sign becomes a plus sign", base + "?code=a%2Bb&state=" + expected, code("a+b")},
        {"the first code counts", base + "?code=one&code=two&state=" + expected, code("one")},
        {"no code", base + "?state=" + expected, noCode},
        {"an empty code", base + "?code=&state=" + expected, noCode},
        {"a code without a value", base + "?code&state=" + expected, noCode},
        {"a code that does not decode", base + "?code=%FF&state=" + expected, noCode},
        {"no link", std::nullopt, noURL},
        {"no query", base, noURL},
        {"a link that does not parse", base + "?code=a b&state=" + expected, noURL},
        {"a broken escape makes the link unreadable", base + "?code=%zz&state=" + expected, noURL},
        {"an empty query has no items", base + "?", mismatch},
        {"a foreign state", base + "?code=abc&state=other", mismatch},
        {"the state compares exactly", base + "?code=abc&state=zx3_state-value", mismatch},
        {"no state", base + "?code=abc", mismatch},
        {"an empty state", base + "?code=abc&state=", mismatch},
        {"a state that does not decode", base + "?code=abc&state=%FF", mismatch},
        {"only the first state counts", base + "?code=abc&state=other&state=" + expected, mismatch},
        {"access_denied with the state is a cancel", base + "?error=access_denied&state=" + expected, cancelled},
        {"access_denied without a state is a cancel", base + "?error=access_denied", cancelled},
        {"access_denied with a foreign state is a mismatch", base + "?error=access_denied&state=other", mismatch},
        {"an error with an empty state is a mismatch", base + "?error=access_denied&state=", mismatch},
        {"an error with a state item without value is the error", base + "?error=access_denied&state", cancelled},
        {"an error with an undecodable state is the error", base + "?error=access_denied&state=%FF", cancelled},
        {"a known code without a description", base + "?error=server_error&state=" + expected,
         failure(OAuthSignInError::provider("server_error"))},
        {"an error wins over a code", base + "?code=abc&error=temporarily_unavailable&state=" + expected,
         failure(OAuthSignInError::provider("temporarily_unavailable"))},
        {"an unknown code without a description", base + "?error=invalid_grant&state=" + expected,
         failure(OAuthSignInError::refused(ProviderSignInRefusal::other))},
        {"the service's pre-sign-up refusal, no state at all",
         base + "?error=invalid_request&error_description=" + unverified,
         failure(OAuthSignInError::refused(ProviderSignInRefusal::addressUnverified))},
        {"the address already has an account",
         base + "?error=server_error&error_description=" + taken + "&state=" + expected,
         failure(OAuthSignInError::refused(ProviderSignInRefusal::addressHasAccount))},
        {"a pre-sign-up refusal with neither reason",
         base + "?error=invalid_request&error_description=PreSignUp+failed+with+error+quota.&state=" + expected,
         failure(OAuthSignInError::refused(ProviderSignInRefusal::other))},
        {"a description without the prefix leaves a known code",
         base + "?error=invalid_request&error_description=an+account+already+has+this+address&state=" + expected,
         failure(OAuthSignInError::provider("invalid_request"))},
        {"a description that does not decode counts as none",
         base + "?error=invalid_request&error_description=PreSignUp%FF&state=" + expected,
         failure(OAuthSignInError::provider("invalid_request"))},
    };
    for (const auto& c : cases) {
        // The second argument is the constant at the top of the file; the outcome to compare with
        // is the case's own member of the same name.
        const auto result = SystemProviderAuthenticator::readCallback(c.url, expected);
        EXPECT_EQ(result, c.expected) << c.name << ": got " << describe(result);
    }
}

// The handler reads each call by itself and keeps no record of earlier ones: two calls give two
// results, in order. Finishing a sign-in once is left to whoever receives them.
TEST(ProviderCallbackTest, TheCompletionHandlerFinishesWithWhatTheCallbackSays) {
    std::vector<Result> finished;
    const auto handler = SystemProviderAuthenticator::sessionCompletionHandler(
        expected, [&finished](Result result) { finished.push_back(std::move(result)); });
    handler("velmora://auth/callback?code=c&state=" + expected);
    // No link at all still has to finish the sign-in, with an error, or its caller would wait on.
    handler(std::nullopt);
    // Must stop the test on failure, because the lines below index the vector.
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[0], code("c"));
    EXPECT_EQ(finished[1], failure(OAuthSignInError::provider("no callback URL")));
}

// The first state item alone decides. In "state=&state=second" it is empty, so the call throws
// although a usable value follows; in "state=first&state=second" the answer is "first". The value
// comes back decoded, "a%2Fb" as "a/b", which is the form the callback's decoded state is compared
// in.
TEST(ProviderCallbackTest, TheExpectedStateIsTheAuthorizeURLsFirstNonEmptyStateItem) {
    const std::string host = "https://auth.example.com/oauth2/authorize";
    struct Case {
        const char* name;
        std::string url;
        std::optional<std::string> state; // nothing: stateMismatch
    };
    const std::vector<Case> cases{
        {"a state among the items", host + "?response_type=code&state=abc-DEF_1&code_challenge=x", "abc-DEF_1"},
        {"decoded", host + "?state=a%2Fb", "a/b"},
        {"the first one counts", host + "?state=first&state=second", "first"},
        {"no state", host + "?response_type=code", std::nullopt},
        {"an empty state", host + "?state=&x=1", std::nullopt},
        {"a state without a value", host + "?state", std::nullopt},
        {"an empty first state is not passed over", host + "?state=&state=second", std::nullopt},
        {"no query", host, std::nullopt},
        {"not a URL", "https://auth example/", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.state) {
            EXPECT_EQ(SystemProviderAuthenticator::expectedState(c.url), *c.state) << c.name;
        } else {
            // Reaching the line after the call means nothing was thrown. ADD_FAILURE records that
            // without throwing, so the handler below does not run for it, and an exception of
            // another type leaves the loop and fails the test.
            try {
                SystemProviderAuthenticator::expectedState(c.url);
                ADD_FAILURE() << c.name << ": a state was read";
            } catch (const OAuthSignInError& error) {
                EXPECT_EQ(error, OAuthSignInError::stateMismatch()) << c.name;
            }
        }
    }
}

} // namespace
} // namespace velmora
