#include "app/account/SetupCodeLink.hpp"
#include "app/shell/links/AddAccountLinkInbox.hpp"
#include "app/shell/links/DeepLinkPlanner.hpp"
#include "app/shell/links/DeepLinkRoute.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "platform/crypto/SecureBytes.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/runtime/ManualClock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Kind = DeepLinkAction::Kind;

// A fixed body shared by the test keys, so two keys made by keyFor() differ in their account tag
// alone.
constexpr const char* secret = "23456789ABCDEFGHJKLMNPQRST";

// The tag is derived from the address, which ties the key to that account. Pairing it with another
// address must make a link fail.
std::string keyFor(const std::string& email) {
    return AccountSecretKey::format(AccountSecretKey::accountTag(email), secret);
}

// Escapes a value for use in a query. Without it a "+" or "&" inside a value could change how the
// link is read.
std::string encoded(const std::string& value) {
    return UrlComponents::percentEncode(value, UrlComponents::Component::queryItem);
}

std::string addAccountURL(const std::string& query) { return "velmora://add-account?" + query; }

// --- route grammar ------------------------------------------------------------------

TEST(DeepLinkRouteTest, RouteKeyIsTheLowerCasedHostAndPathPieces) {
    struct Case {
        std::string url;
        DeepLinkRoute expected;
    };
    // Scheme, host and path ignore case, and empty path pieces drop out, so "sso//callback" equals
    // "sso/callback". The host may also be missing, as in "velmora:confirmed". An extra piece or a
    // missing one makes the route unknown.
    const std::vector<Case> cases{
        {"velmora://confirmed", DeepLinkRoute::confirmed()},
        {"velmora://confirmed?anything=1", DeepLinkRoute::confirmed()},
        {"VELMORA://CONFIRMED/", DeepLinkRoute::confirmed()},
        {"velmora:confirmed", DeepLinkRoute::confirmed()},
        {"velmora://sso/callback", DeepLinkRoute::ssoCallback()},
        {"velmora:///sso/callback", DeepLinkRoute::ssoCallback()},
        {"velmora://SSO/Callback/?code=x", DeepLinkRoute::ssoCallback()},
        {"velmora://sso//callback", DeepLinkRoute::ssoCallback()},
        {"velmora://sso/callback/extra", DeepLinkRoute::unknown()},
        {"velmora://sso", DeepLinkRoute::unknown()},
        // A browser sign-in's callback keeps the whole link, as it came, for the sign-in to read.
        {"velmora://auth/callback?code=a+b%2B&state=s", DeepLinkRoute::authCallback("velmora://auth/callback?code=a+b%2B&state=s")},
        {"velmora://AUTH/Callback/", DeepLinkRoute::authCallback("velmora://AUTH/Callback/")},
        {"velmora://auth/callback/extra?code=x", DeepLinkRoute::unknown()},
        {"velmora://auth?code=x", DeepLinkRoute::unknown()},
        {"velmora://", DeepLinkRoute::unknown()},
        {"velmora://settings", DeepLinkRoute::unknown()},
        {"https://confirmed", DeepLinkRoute::unknown()},
        {"//confirmed", DeepLinkRoute::unknown()},
        {"confirmed", DeepLinkRoute::unknown()},
        {"velmora://confirmed/%zz", DeepLinkRoute::unknown()}, // the parser refuses a broken escape
        {"velmora://bad host/confirmed", DeepLinkRoute::unknown()},
        {"", DeepLinkRoute::unknown()},
    };
    for (const auto& c : cases) EXPECT_EQ(DeepLinkRoute::parse(c.url), c.expected) << c.url;
}

TEST(DeepLinkRouteTest, InvitationTokensAreUrlSafeCodesOrSignedTokens) {
    struct Case {
        std::string token;
        bool valid;
    };
    // The signed layout: Base64 of the payload JSON, ".", Base64 of a 32-byte code.
    const std::string payload = "eyJpbnZpdGF0aW9uSWQiOiJFNjIxRTFGOC1DMzZDLTQ5NUEtOTNGQy0wQzI0N0EzRTZFNUYifQ==";
    const std::string signature = "q+/0Zm9vYmFyYmF6cXV4cXV1eGNvcmdlZ3JhdWx0Z2FycA==";
    // A plain code has 32 to 128 characters from letters, digits, "-" and "_", so 31 and 129 fail.
    // A token with a dot is held to the signed layout, where the "=" padding may be left off, and
    // one with a part of 2048 characters is refused.
    const std::vector<Case> cases{
        {payload + "." + signature, true},
        {payload.substr(0, payload.size() - 2) + "." + signature.substr(0, signature.size() - 2), true},
        // A signed token keeps to the standard alphabet: no URL-safe characters, no spaces.
        {payload + "." + "q-_0" + signature.substr(4), false},
        {payload + ". " + signature, false},
        {"abc.def", false},
        {payload + "." + std::string(2048, 'A'), false},
        {std::string(31, 'a'), false},
        {std::string(32, 'a'), true},
        {std::string(128, 'Z'), true},
        {std::string(129, 'a'), false},
        {"AZaz09-_" + std::string(24, 'x'), true},
        {std::string(31, 'a') + "=", false},
        {std::string(31, 'a') + "+", false},
        {std::string(31, 'a') + "/", false},
        {std::string(31, 'a') + "\u00e9", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeepLinkRoute::isValidInvitationToken(c.token), c.valid) << c.token;
        // Validator and parser must agree: a token the validator refuses may not come out of
        // parse() as an invitation.
        const auto expected = c.valid ? DeepLinkRoute::invitation(c.token) : DeepLinkRoute::unknown();
        EXPECT_EQ(DeepLinkRoute::parse("velmora://invitation?token=" + encoded(c.token)), expected) << c.token;
    }
    // A literal "+" in the query stays a plus sign, which only a signed token may hold.
    EXPECT_EQ(DeepLinkRoute::parse("velmora://invitation?token=" + std::string(31, 'a') + "+"), DeepLinkRoute::unknown());
    // The signed token goes in unescaped here, so its "+", "/" and "=" must survive parsing
    // unchanged.
    EXPECT_EQ(DeepLinkRoute::parse("velmora://invitation?token=" + payload + "." + signature),
              DeepLinkRoute::invitation(payload + "." + signature));
}

TEST(DeepLinkRouteTest, TheFirstTokenItemDecides) {
    const std::string good(40, 'g');
    // The second token would be valid, but the short one comes first and settles the matter. The
    // parser does not search on for a usable one.
    EXPECT_EQ(DeepLinkRoute::parse("velmora://invitation?token=short&token=" + good), DeepLinkRoute::unknown());
    EXPECT_EQ(DeepLinkRoute::parse("velmora://invitation?token&token=" + good), DeepLinkRoute::unknown())
        << "a token item without a value";
    EXPECT_EQ(DeepLinkRoute::parse("velmora://invitation?Token=" + good), DeepLinkRoute::unknown()) << "names are exact";
    // Items with other names may come before the token, and a bad token after a good one does no
    // harm.
    EXPECT_EQ(DeepLinkRoute::parse("velmora://invitation?other=1&token=" + good + "&token=x"),
              DeepLinkRoute::invitation(good));
    EXPECT_EQ(DeepLinkRoute::parse("velmora://invitation"), DeepLinkRoute::unknown());
    EXPECT_EQ(DeepLinkRoute::parse("velmora://Invitation/?token=" + good), DeepLinkRoute::invitation(good))
        << "the key is case-insensitive, the value is not lower-cased";
}

TEST(DeepLinkRouteTest, AddAccountNeedsExactlyOneAddressAndOneKeyOfThatAddress) {
    const std::string email = "ann@example.com";
    const std::string key = keyFor(email);
    struct Case {
        std::string query;
        DeepLinkRoute expected;
    };
    // The order of the items is free, but two addresses or two keys are refused even when they are
    // identical. An item without "=" is not counted, so "email&email=..." still has one address.
    // The key must carry the tag of the address in the same link.
    const std::vector<Case> cases{
        {"email=" + encoded(email) + "&key=" + encoded(key), DeepLinkRoute::addAccount(email, key)},
        {"key=" + encoded(key) + "&email=" + encoded(email), DeepLinkRoute::addAccount(email, key)},
        // Surrounding spaces are trimmed; capitals are kept.
        {"email=" + encoded("  Ann@Example.COM \n") + "&key=" + encoded(key),
         DeepLinkRoute::addAccount("Ann@Example.COM", key)},
        // Any way of writing the key gives its canonical form.
        {"email=" + encoded(email) + "&key=" + encoded(" v1 " + AccountSecretKey::accountTag(email) + " " + secret + " "),
         DeepLinkRoute::addAccount(email, key)},
        // An item without a value does not count.
        {"email&email=" + encoded(email) + "&key=" + encoded(key), DeepLinkRoute::addAccount(email, key)},
        {"email=" + encoded(email) + "&email=" + encoded(email) + "&key=" + encoded(key), DeepLinkRoute::unknown()},
        {"email=" + encoded(email) + "&key=" + encoded(key) + "&key=" + encoded(key), DeepLinkRoute::unknown()},
        {"email=" + encoded(email), DeepLinkRoute::unknown()},
        {"key=" + encoded(key), DeepLinkRoute::unknown()},
        {"Email=" + encoded(email) + "&key=" + encoded(key), DeepLinkRoute::unknown()},
        {"email=" + encoded("ann@example") + "&key=" + encoded(key), DeepLinkRoute::unknown()},
        {"email=" + encoded("ann example@example.com") + "&key=" + encoded(key), DeepLinkRoute::unknown()},
        {"email=" + encoded("bob@example.com") + "&key=" + encoded(key), DeepLinkRoute::unknown()}, // another account
        {"email=" + encoded(email) + "&key=" + encoded("V1-NOTAKEY"), DeepLinkRoute::unknown()},
    };
    for (const auto& c : cases) EXPECT_EQ(DeepLinkRoute::parse(addAccountURL(c.query)), c.expected) << c.query;
    EXPECT_EQ(DeepLinkRoute::parse("velmora://add-account"), DeepLinkRoute::unknown());
}

TEST(DeepLinkRouteTest, AddressesLongerThan254CharactersAreRefused) {
    // 64 characters before the "@" are the same in both addresses, so the two differ by one
    // character in the domain alone.
    const std::string local(64, 'a');
    const std::string at254 = local + "@" + std::string(185, 'b') + ".com"; // 64 + 1 + 185 + 4
    const std::string at255 = local + "@" + std::string(186, 'b') + ".com";
    // Guards the arithmetic above: if the lengths were edited carelessly, the limit would no
    // longer be tested at its edge.
    ASSERT_EQ(at254.size(), 254u);
    EXPECT_TRUE(DeepLinkRoute::isAcceptableEmail(at254));
    EXPECT_FALSE(DeepLinkRoute::isAcceptableEmail(at255));
    // The key belongs to the long address, so the length is the one thing left that can cause the
    // refusal. The items go in directly, without building a link first.
    EXPECT_EQ(DeepLinkRoute::parseAddAccount({{"email", at255}, {"key", keyFor(at255)}}), DeepLinkRoute::unknown());
    EXPECT_EQ(DeepLinkRoute::parseAddAccount({{"email", at254}, {"key", keyFor(at254)}}),
              DeepLinkRoute::addAccount(at254, keyFor(at254)));
}

// --- setup links --------------------------------------------------------------------

TEST(SetupCodeLinkTest, BuildsALinkThatParsesBackToTheSameAccount) {
    // The "+" and "%" in these addresses would change meaning in a query if they were left
    // unescaped, so they show whether the round trip keeps them.
    for (const std::string email : {"ann@example.com", "ann+work@example.com", "o.neil%x@sub.example.org"}) {
        const std::string key = keyFor(email);
        // The padding on both values must be trimmed away, since the comparison below uses the
        // bare address and key.
        const auto link = SetupCodeLink::make("  " + email + "\n", "  " + key + " ");
        // Ends the test when no link was made, because the lines below dereference the optional.
        ASSERT_TRUE(link) << email;
        EXPECT_TRUE(link->starts_with("velmora://add-account?email=")) << *link;
        EXPECT_EQ(DeepLinkRoute::parse(*link), DeepLinkRoute::addAccount(email, key)) << *link;
    }
    // Pins the exact text of a link: "+" becomes "%2B" while "@" stays as it is.
    EXPECT_EQ(*SetupCodeLink::make("ann+work@example.com", keyFor("ann+work@example.com")),
              "velmora://add-account?email=ann%2Bwork@example.com&key=" + keyFor("ann+work@example.com"));
}

TEST(SetupCodeLinkTest, CarriesTheCanonicalKeyWhateverSpacingWasGiven) {
    const std::string email = "ann@example.com";
    // Version and tag are in lower case, and spaces and a line break stand where the canonical
    // form has its own separators. The body is split after its first four characters.
    const std::string loose = "v1 " + Text::lowercased(AccountSecretKey::accountTag(email)) + "\n2345 6789ABCDEFGHJKLMNPQRST";
    EXPECT_EQ(SetupCodeLink::make(email, loose), "velmora://add-account?email=ann@example.com&key=" + keyFor(email));
}

TEST(SetupCodeLinkTest, RefusesBadAddressesAndKeysOfOtherAccounts) {
    const std::string key = keyFor("ann@example.com");
    EXPECT_EQ(SetupCodeLink::make("", key), std::nullopt);
    EXPECT_EQ(SetupCodeLink::make("   ", key), std::nullopt);
    EXPECT_EQ(SetupCodeLink::make("not an address", key), std::nullopt);
    EXPECT_EQ(SetupCodeLink::make("bob@example.com", key), std::nullopt);
    EXPECT_EQ(SetupCodeLink::make("ann@example.com", "V1-XXXXXX"), std::nullopt);
    // 250 characters plus the five of "@b.co" make 255, one over the limit. The key matches the
    // address, so it cannot be the reason for the refusal.
    EXPECT_EQ(SetupCodeLink::make(std::string(250, 'a') + "@b.co", keyFor(std::string(250, 'a') + "@b.co")), std::nullopt);
}

// --- planning -------------------------------------------------------------------------

std::vector<Kind> kinds(const std::vector<DeepLinkAction>& actions) {
    // Reduces actions to their kinds, for checks where the texts they carry do not matter.
    std::vector<Kind> result;
    for (const auto& action : actions) result.push_back(action.kind);
    return result;
}

TEST(DeepLinkPlannerTest, Table) {
    const auto ann = DeepLinkRoute::addAccount("ann@example.com", "K1");
    const auto bob = DeepLinkRoute::addAccount("bob@example.com", "K2");
    const auto invite = DeepLinkRoute::invitation(std::string(40, 't'));
    const auto other = DeepLinkRoute::invitation(std::string(40, 'u'));
    struct Case {
        const char* name;
        std::vector<DeepLinkRoute> routes;
        // Whether accounts are enabled. If not, the plan neither delivers an account nor selects
        // the account pane, and an add-account link just opens settings.
        bool accounts;
        // Whether invitations can be presented. If not, an invitation is logged as ignored and
        // leads to the settings window.
        bool collaboration;
        std::vector<DeepLinkAction> expected;
    };
    // Equal actions collapse into one, so invite, other, invite presents two invitations. Of
    // several add-account links the last wins and takes its own place in the order: in the final
    // case bob's delivery comes after the callback and the invitation, although ann's link came
    // first. Selecting the pane comes before opening settings, and the confirmation is posted
    // after both.
    const std::vector<Case> cases{
        {"nothing", {}, true, true, {}},
        {"two add-account links: the last one wins",
         {ann, bob},
         true,
         false,
         {DeepLinkAction::deliverAddAccount("bob@example.com", "K2"), DeepLinkAction::of(Kind::selectAccountPane),
          DeepLinkAction::of(Kind::openSettings)}},
        {"add-account with accounts disabled only opens settings", {ann}, false, false, {DeepLinkAction::of(Kind::openSettings)}},
        {"two callbacks log once", {DeepLinkRoute::ssoCallback(), DeepLinkRoute::ssoCallback()}, true, true,
         {DeepLinkAction::of(Kind::logIgnoredSSOCallback)}},
        {"confirmation without accounts", {DeepLinkRoute::confirmed()}, false, true,
         {DeepLinkAction::of(Kind::openSettings), DeepLinkAction::of(Kind::postEmailConfirmed)}},
        {"confirmation with accounts", {DeepLinkRoute::confirmed(), DeepLinkRoute::confirmed()}, true, true,
         {DeepLinkAction::of(Kind::selectAccountPane), DeepLinkAction::of(Kind::openSettings),
          DeepLinkAction::of(Kind::postEmailConfirmed)}},
        {"same invitation twice, collaboration on", {invite, invite}, true, true,
         {DeepLinkAction::presentInvitation(invite.token)}},
        {"two invitations, collaboration on", {invite, other, invite}, false, true,
         {DeepLinkAction::presentInvitation(invite.token), DeepLinkAction::presentInvitation(other.token)}},
        {"same invitation twice, collaboration off", {invite, invite}, true, false,
         {DeepLinkAction::of(Kind::logIgnoredInvitation), DeepLinkAction::of(Kind::selectAccountPane),
          DeepLinkAction::of(Kind::openSettings)}},
        {"a sign-in callback is handed on once and opens nothing",
         {DeepLinkRoute::authCallback("velmora://auth/callback?code=1"), DeepLinkRoute::authCallback("velmora://auth/callback?code=1")},
         true,
         true,
         {DeepLinkAction::deliverAuthCallback("velmora://auth/callback?code=1")}},
        {"two different sign-in callbacks are both handed on, in order",
         {DeepLinkRoute::authCallback("velmora://auth/callback?code=1"), DeepLinkRoute::ssoCallback(),
          DeepLinkRoute::authCallback("velmora://auth/callback?code=2")},
         false,
         false,
         {DeepLinkAction::deliverAuthCallback("velmora://auth/callback?code=1"),
          DeepLinkAction::of(Kind::logIgnoredSSOCallback),
          DeepLinkAction::deliverAuthCallback("velmora://auth/callback?code=2")}},
        {"unknown links open settings once", {DeepLinkRoute::unknown(), DeepLinkRoute::unknown()}, false, false,
         {DeepLinkAction::of(Kind::openSettings)}},
        {"a delivery keeps the other actions in order",
         {ann, DeepLinkRoute::ssoCallback(), invite, bob, DeepLinkRoute::confirmed()},
         true,
         true,
         {DeepLinkAction::of(Kind::logIgnoredSSOCallback), DeepLinkAction::presentInvitation(invite.token),
          DeepLinkAction::deliverAddAccount("bob@example.com", "K2"), DeepLinkAction::of(Kind::selectAccountPane),
          DeepLinkAction::of(Kind::openSettings), DeepLinkAction::of(Kind::postEmailConfirmed)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeepLinkPlanner::plan(c.routes, c.accounts, c.collaboration), c.expected) << c.name;
    }
}

TEST(DeepLinkPlannerTest, ActionsCompareByKindAndTexts) {
    EXPECT_EQ(DeepLinkAction::deliverAddAccount("a", "k"), DeepLinkAction::deliverAddAccount("a", "k"));
    // The keys differ only in case, which must be enough to make the actions unequal, or the
    // planner could take two accounts for one.
    EXPECT_NE(DeepLinkAction::deliverAddAccount("a", "k"), DeepLinkAction::deliverAddAccount("a", "K"));
    EXPECT_NE(DeepLinkAction::presentInvitation("t"), DeepLinkAction::presentInvitation("u"));
    // Joins parser and planner: a link with an unknown host is not dropped but leads to settings,
    // here with the account pane selected because accounts are enabled.
    EXPECT_EQ(kinds(DeepLinkPlanner::plan({DeepLinkRoute::parse("velmora://nowhere")}, true, true)),
              (std::vector<Kind>{Kind::selectAccountPane, Kind::openSettings}));
}

// --- the inbox ------------------------------------------------------------------------

// Records the blocks SecureBytes wipes, to see that a held Secret Key is zeroed.
std::vector<std::vector<std::uint8_t>> wipedBlocks;
// A plain function has no place of its own for results, hence the vector at namespace level. It
// copies the bytes at the moment of the call, since the block may be freed right afterwards.
void recordWipe(const std::uint8_t* data, std::size_t size) { wipedBlocks.emplace_back(data, data + size); }

class AddAccountLinkInboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The vector is shared by the tests in this process, so blocks left by an earlier test
        // must not count as evidence in this one.
        wipedBlocks.clear();
        // The observer is global to SecureBytes, so the previous one is remembered here and put
        // back in TearDown().
        previous_ = SecureBytes::setWipeObserver(recordWipe);
    }
    void TearDown() override { SecureBytes::setWipeObserver(previous_); }

    // Whether a wiped block of exactly the key's length, all zeros, was seen.
    static bool keyWasWiped(const std::string& key) {
        // A zeroed block no longer shows what it held, so its length is the one trace left of the
        // key. A test that handles two keys has to give them different lengths, or the wiping of
        // one could pass for that of the other.
        return std::any_of(wipedBlocks.begin(), wipedBlocks.end(), [&](const auto& block) {
            return block.size() == key.size() && std::all_of(block.begin(), block.end(), [](auto b) { return b == 0; });
        });
    }

    // Declared before the inbox, which reads the time through a lambda on this fixture.
    ManualClock clock;
    AddAccountLinkInbox inbox{[this] { return clock.uptime(); }};

private:
    SecureBytes::WipeObserver previous_ = nullptr;
};

TEST_F(AddAccountLinkInboxTest, TakesTheLinkOnceWithinSixtySeconds) {
    EXPECT_EQ(inbox.take(), std::nullopt);
    inbox.deliver("ann@example.com", "V1-KEY-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    // The expiry is an absolute time on the same clock, fixed at delivery and not counted down.
    EXPECT_EQ(inbox.pendingExpiresAt(), clock.uptime() + std::chrono::seconds(60));
    clock.advance(std::chrono::seconds(60));
    // Exactly 60 seconds is still in time: the limit is inclusive, and the next test shows that 61
    // is too late.
    EXPECT_EQ(inbox.take(), (AddAccountLinkInbox::Link{"ann@example.com", "V1-KEY-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}));
    // Taking the link must also zero the inbox's own copy, not just hand the key out.
    EXPECT_TRUE(keyWasWiped("V1-KEY-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
    // The first take emptied the inbox, so a link cannot be used twice even if it has not expired.
    EXPECT_EQ(inbox.take(), std::nullopt);
    EXPECT_FALSE(inbox.hasPending());
}

TEST_F(AddAccountLinkInboxTest, AnExpiredLinkIsDroppedAndWiped) {
    inbox.deliver("ann@example.com", "V1-EXPIRING-KEY-BBBBBBBBBBBBBBBBBBBBBBBB");
    clock.advance(std::chrono::seconds(61));
    // No timer runs here: it is the call to take() that finds the link expired, returns nothing
    // and wipes the key.
    EXPECT_EQ(inbox.take(), std::nullopt);
    EXPECT_TRUE(keyWasWiped("V1-EXPIRING-KEY-BBBBBBBBBBBBBBBBBBBBBBBB"));
    EXPECT_FALSE(inbox.hasPending());
    EXPECT_EQ(inbox.take(), std::nullopt);
}

TEST_F(AddAccountLinkInboxTest, ANewDeliveryReplacesAndWipesTheEarlierKey) {
    inbox.deliver("ann@example.com", "first-key-of-thirty-two-bytes-00");
    clock.advance(std::chrono::seconds(50));
    // The second delivery comes while the first link is still valid, so the wipe checked next is
    // due to the replacement and not to expiry.
    inbox.deliver("bob@example.com", "second-key-of-a-different-size-111");
    EXPECT_TRUE(keyWasWiped("first-key-of-thirty-two-bytes-00"));
    clock.advance(std::chrono::seconds(50)); // 100 s after the first, 50 s after the second
    // The 60 seconds count from the latest delivery. Had the first one's expiry been kept, the
    // link would be gone by now.
    EXPECT_EQ(inbox.take(), (AddAccountLinkInbox::Link{"bob@example.com", "second-key-of-a-different-size-111"}));
}

TEST_F(AddAccountLinkInboxTest, TheClockKeepsRunningThroughSuspend) {
    // The boot clock counts suspended time, so a link delivered before a long
    // sleep is expired after it.
    inbox.deliver("ann@example.com", "V1-SLEEPY-KEY-CCCCCCCCCCCCCCCCCCCCCCCCC");
    // Jumps the clock by five minutes in one step, as it would appear after waking up, and the
    // link must already be expired at the first look.
    clock.setUptime(clock.uptime() + std::chrono::minutes(5));
    EXPECT_EQ(inbox.take(), std::nullopt);
    // The inbox shared by the app has to use the same 60 seconds as the one built by this fixture.
    EXPECT_EQ(AddAccountLinkInbox::shared().ttl(), std::chrono::seconds(60));
    // Reads the actual clock once. Its value depends on the machine, so no more than a positive
    // count can be expected.
    EXPECT_GT(AddAccountLinkInbox::bootClockNow().count(), 0);
}

} // namespace
} // namespace velmora
