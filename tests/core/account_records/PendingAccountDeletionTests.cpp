/*
 * Pins how a scheduled account deletion is parsed, remembered and put into words. An observation
 * is read from a header or a JSON value as unknown, none or scheduled, and the store turns it into
 * a change of its per-account map. Unknown leaves the map alone, none removes an entry and
 * scheduled sets one. The store keeps the map as JSON data under one defaults key and posts a
 * notification only when something changed, which the fixture counts. The last tests reopen the
 * store from a file and fix the wording shown to the user.
 */
#include "core/account/profile/PendingAccountDeletionCopy.hpp"
#include "core/account/profile/PendingAccountDeletionStore.hpp"
#include "core/account/profile/PendingDeletionObservation.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Observation = PendingDeletionObservation;

// 2026-03-01T00:00:00Z
constexpr double march1st1970Seconds = 1772323200.0;
const Date march1st = Date::fromTimeIntervalSince1970(march1st1970Seconds);

// --- parsers ------------------------------------------------------------------------------

TEST(PendingDeletionObservationParsing, HeaderValues) {
    struct Case {
        const char* name;
        std::optional<std::string> header;
        Observation expected;
    };
    // Absent, blank and unreadable headers all give unknown, so a reply that says nothing clear is
    // never taken as "no deletion". The word none matches in any case after trimming. A date needs
    // both a time and a zone: 01:00 at +01:00 is read as midnight UTC, while the same form without
    // a zone is refused rather than assumed to be UTC.
    const std::vector<Case> cases{
        {"no header", std::nullopt, Observation::unknown()},
        {"empty", "", Observation::unknown()},
        {"spaces", "   \t", Observation::unknown()},
        {"none", "none", Observation::none()},
        {"NONE with spaces", "  NONE \r\n", Observation::none()},
        {"None", "None", Observation::none()},
        {"a word", "soon", Observation::unknown()},
        {"a date", "2026-03-01T00:00:00Z", Observation::scheduled(march1st)},
        {"a date with a fraction", " 2026-03-01T00:00:00.500Z ", Observation::scheduled(march1st.addingTimeInterval(0.5))},
        {"a date with an offset", "2026-03-01T01:00:00+01:00", Observation::scheduled(march1st)},
        {"a date without a zone", "2026-03-01T00:00:00", Observation::unknown()},
        {"a bare day", "2026-03-01", Observation::unknown()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Observation::parseHeader(c.header), c.expected);
    }
}

TEST(PendingDeletionObservationParsing, JSONValues) {
    // The parser takes a pointer, so each value needs a named variable whose address can be
    // passed.
    const nlohmann::json null = nullptr;
    const nlohmann::json date = "2026-03-01T00:00:00Z";
    const nlohmann::json noneWord = "none";
    const nlohmann::json number = march1st1970Seconds;
    const nlohmann::json object = nlohmann::json::object();
    const nlohmann::json array = nlohmann::json::array();
    // A null pointer stands for a member that is not there and gives unknown, whereas a JSON null
    // is a definite none. Mixing up the two would let a reply without the member erase a stored
    // date.
    EXPECT_EQ(Observation::parseJSONValue(nullptr), Observation::unknown());
    EXPECT_EQ(Observation::parseJSONValue(&null), Observation::none());
    EXPECT_EQ(Observation::parseJSONValue(&date), Observation::scheduled(march1st));
    // The word "none" means something only in the header; as a JSON value it is unknown. A number
    // is refused as well, even though this one is the right count of seconds.
    for (const auto* other : {&noneWord, &number, &object, &array}) {
        EXPECT_EQ(Observation::parseJSONValue(other), Observation::unknown()) << other->dump();
    }
}

TEST(PendingDeletionObservationParsing, EqualityLooksAtTheDateOnlyWhenScheduled) {
    EXPECT_EQ(Observation::none(), Observation::none());
    EXPECT_NE(Observation::none(), Observation::unknown());
    // One millisecond is enough to make two scheduled dates differ; the comparison does not round
    // to seconds.
    EXPECT_NE(Observation::scheduled(march1st), Observation::scheduled(march1st.addingTimeInterval(0.001)));
    EXPECT_EQ(Observation::parseISO8601(std::nullopt), std::nullopt);
    EXPECT_EQ(Observation::parseISO8601(std::string(" \n")), std::nullopt);
}

// --- the store -----------------------------------------------------------------------------

class PendingAccountDeletionStoreTest : public ::testing::Test {
protected:
    // Members are built from top to bottom: store needs defaults and center, and the observer
    // registered last uses notifications. Moving one of them below its user would hand out
    // something not yet constructed.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    NotificationCenter center;
    PendingAccountDeletionStore store{*defaults, center};
    int notifications = 0;
    // The notification carries no data, so a listener has to ask the store for the new state. The
    // tests read the counter straight after each call, which relies on the handler running before
    // that call returns.
    ObservationToken token = center.addObserver(PendingAccountDeletionStore::didChangeNotification,
                                                [this](const Notification& notification) {
                                                    EXPECT_EQ(notification.sender, "PendingAccountDeletionStore");
                                                    EXPECT_TRUE(notification.userInfo.empty());
                                                    ++notifications;
                                                });

    // Returns JSON null when no data is stored under the key, so a comparison with an expected
    // object fails cleanly instead of parsing nothing.
    nlohmann::json storedPayload() const {
        const auto data = defaults->dataForKey(PendingAccountDeletionStore::defaultsKey);
        if (!data) return nullptr;
        return JSONReading::parse(std::span<const std::uint8_t>(*data));
    }
};

TEST_F(PendingAccountDeletionStoreTest, RecordingTheSameDateAgainChangesNothing) {
    store.record(Observation::scheduled(march1st), "acct-1");
    // An identical date is not a change, so repeated replies with the same schedule do not wake
    // the listeners.
    store.record(Observation::scheduled(march1st), "acct-1");
    EXPECT_EQ(notifications, 1);
    store.record(Observation::scheduled(march1st.addingTimeInterval(0.001)), "acct-1");
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(store.scheduledDeletionDate("acct-1")->timeIntervalSince1970(), march1st1970Seconds + 0.001);
}

TEST_F(PendingAccountDeletionStoreTest, UnknownNeverChangesAndNoneOnlyWhenThereWasAnEntry) {
    store.record(Observation::unknown(), "acct-1");
    // There is no entry to remove, so none must neither post nor leave an empty object under the
    // key.
    store.record(Observation::none(), "acct-1");
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(defaults->objectForKey(PendingAccountDeletionStore::defaultsKey));

    store.record(Observation::scheduled(march1st), "acct-1");
    // Unknown must not erase what an earlier reply established; only none or a cancellation
    // removes the entry.
    store.record(Observation::unknown(), "acct-1");
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(store.scheduledDeletionDate("acct-1"), march1st);
    store.record(Observation::none(), "acct-1");
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(store.scheduledDeletionDate("acct-1"), std::nullopt);
}

TEST_F(PendingAccountDeletionStoreTest, AccountIdsAreTrimmedAndLowerCasedAndBlankOnesIgnored) {
    store.record(Observation::scheduled(march1st), "  ACCT-Upper\n");
    EXPECT_EQ(store.scheduledDeletionDate("acct-upper"), march1st);
    // The stored form maps the normalized account ID to seconds since 1970. The expected number is
    // written as an integer, and the JSON library compares numbers by value, so a stored
    // 1772323200.0 is equal to it.
    EXPECT_EQ(storedPayload(), JSONReading::parse(R"({"scheduledByAccountID":{"acct-upper":1772323200}})"));

    // A blank ID is ignored by both writers and by the reader, so the counter stays at the one
    // change made above.
    store.record(Observation::scheduled(march1st), "   ");
    store.recordCancelled(" \t");
    EXPECT_EQ(store.scheduledDeletionDate("   "), std::nullopt);
    EXPECT_EQ(notifications, 1);
}

TEST_F(PendingAccountDeletionStoreTest, AccountsKeepTheirOwnEntriesAndTheKeyGoesWithTheLast) {
    store.record(Observation::scheduled(march1st), "a");
    store.record(Observation::scheduled(march1st.addingTimeInterval(3600)), "b");
    // The two recordings and this cancellation make three changes. Cancelling "a" again adds none,
    // and cancelling "b" makes the fourth and takes the key away with the last entry.
    store.recordCancelled("a");
    EXPECT_EQ(store.scheduledDeletionDate("a"), std::nullopt);
    EXPECT_EQ(store.scheduledDeletionDate("b"), march1st.addingTimeInterval(3600));
    store.recordCancelled("a");
    EXPECT_EQ(notifications, 3) << "cancelling what is not there changes nothing";
    store.recordCancelled("b");
    EXPECT_EQ(notifications, 4);
    EXPECT_FALSE(defaults->objectForKey(PendingAccountDeletionStore::defaultsKey))
        << "no empty object is kept";
}

TEST_F(PendingAccountDeletionStoreTest, ClearAllAnnouncesOnlyWhenSomethingWasStored) {
    store.clearAll();
    EXPECT_EQ(notifications, 0);
    store.record(Observation::scheduled(march1st), "a");
    store.record(Observation::scheduled(march1st), "b");
    store.clearAll();
    // Two recordings and one clear make three: clearing posts once for the whole map, not once for
    // each account.
    EXPECT_EQ(notifications, 3);
    EXPECT_FALSE(defaults->objectForKey(PendingAccountDeletionStore::defaultsKey));
    EXPECT_EQ(store.scheduledDeletionDate("a"), std::nullopt);
}

TEST_F(PendingAccountDeletionStoreTest, ADamagedStoredValueReadsAsNoRecordAndIsReplaced) {
    struct Case {
        const char* name;
        DefaultsValue stored;
    };
    const std::string wrongType = R"({"scheduledByAccountID":{"a":"2026-03-01"}})";
    const std::string noMap = R"({"other":{}})";
    // The last row holds text that would parse correctly, but it is stored as a string. The store
    // reads data values only, so this counts as damaged too.
    const std::vector<Case> cases{
        {"not JSON", DefaultsValue(Bytes{'{', 'x'})},
        {"a value that is not a number", DefaultsValue(Bytes(wrongType.begin(), wrongType.end()))},
        {"no map", DefaultsValue(Bytes(noMap.begin(), noMap.end()))},
        {"a text, not data", DefaultsValue(std::string(R"({"scheduledByAccountID":{"a":1}})"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the key here overwrites what the previous row recorded, so the rows can share
        // one fixture.
        defaults->set(PendingAccountDeletionStore::defaultsKey, c.stored);
        EXPECT_EQ(store.scheduledDeletionDate("a"), std::nullopt);
        store.record(Observation::scheduled(march1st), "b");
        // The new payload contains only "b". A damaged value is dropped as a whole, with no
        // attempt to keep parts of it.
        EXPECT_EQ(storedPayload(), JSONReading::parse(R"({"scheduledByAccountID":{"b":1772323200}})"));
    }
}

TEST_F(PendingAccountDeletionStoreTest, OtherMembersOfAStoredPayloadAreIgnoredAndAnObserverMayReadTheStore) {
    const std::string stored = R"({"version":3,"scheduledByAccountID":{"a":1772323200.25}})";
    defaults->set(PendingAccountDeletionStore::defaultsKey, DefaultsValue(Bytes(stored.begin(), stored.end())));
    // The lookup is lower-cased as well, so "A" finds the entry stored under "a". The quarter
    // second survives, and the unknown member "version" does not get in the way.
    EXPECT_EQ(store.scheduledDeletionDate("A"), Date::fromTimeIntervalSince1970(1772323200.25));

    // Declared before the observer that captures it by reference, so it outlives the handler that
    // writes to it.
    std::optional<Date> seenFromHandler;
    auto reader = center.addObserver(PendingAccountDeletionStore::didChangeNotification,
                                     [&](const Notification&) { seenFromHandler = store.scheduledDeletionDate("c"); });
    // The handler calls back into the store while this call is still running. It also has to see
    // the new date, so the entry must be written before the notification is posted.
    store.record(Observation::scheduled(march1st), "c");
    EXPECT_EQ(seenFromHandler, march1st) << "posted after the lock was released";
}

TEST(PendingAccountDeletionStoreFile, AScheduledDeletionIsStillKnownAfterARestart) {
    testing::TemporaryFolder folder;
    const auto file = folder.path() / "defaults.json";
    NotificationCenter center;
    {
        // The inner block ends the first UserDefaults before the file is opened again. The date
        // found afterwards must then come from the file and not from memory shared between the
        // two.
        UserDefaults defaults(std::make_unique<JSONFileDefaultsStore>(file));
        PendingAccountDeletionStore(defaults, center).record(Observation::scheduled(march1st), "acct-1");
    }
    UserDefaults reopened(std::make_unique<JSONFileDefaultsStore>(file));
    EXPECT_EQ(PendingAccountDeletionStore(reopened, center).scheduledDeletionDate("acct-1"), march1st);
}

// --- texts -----------------------------------------------------------------------------------

TEST(PendingAccountDeletionTexts, NoticesAndCancelFailures) {
    // 2026-01-05 14:03 in Berlin.
    const Date date = Date::fromTimeIntervalSince1970(1767618180.0);
    // The instant is 13:03 UTC, and Berlin is one hour ahead in January, hence 14:03 or 2:03 in
    // the American form. Only fragments are searched for, because the separators between date and
    // time are left to the formatter.
    const auto formatted = PendingAccountDeletionCopy::formattedDate(date, "en_US", "Europe/Berlin");
    EXPECT_NE(formatted.find("Jan 5, 2026"), std::string::npos) << formatted;
    EXPECT_NE(formatted.find("2:03"), std::string::npos) << formatted;
    EXPECT_NE(PendingAccountDeletionCopy::formattedDate(date, "en_US", "UTC").find("1:03"), std::string::npos)
        << "the caller's zone is used";
    // The title and the subtitle are compared with the text formatted above, so both must format
    // the date in the same way, with the caller's locale and zone.
    EXPECT_EQ(PendingAccountDeletionCopy::settingsTitle(date, "en_US", "Europe/Berlin"),
              "Account deletion scheduled for " + formatted);
    EXPECT_EQ(PendingAccountDeletionCopy::popupSubtitle(date, "en_US", "Europe/Berlin"),
              "Scheduled for " + formatted + ". Open Settings to cancel.");
    // The flag chooses between two situations: true gives the text for cancelling right here,
    // false the one that first asks for an unlock or points to the website.
    EXPECT_EQ(PendingAccountDeletionCopy::settingsMessage(true),
              "Canceling keeps your account, Emergency Kit, and synced clips as they are.");
    EXPECT_EQ(PendingAccountDeletionCopy::settingsMessage(false),
              "Unlock Velmora on this computer to cancel deletion in one click, or cancel on velmora.app with your "
              "Emergency Kit or password.");
    EXPECT_EQ(PendingAccountDeletionCopy::webCancelLinkTitle(), "Cancel on velmora.app \u2197");

    using Outcome = ScheduledDeletionCancelOutcome;
    // Cancelled and notScheduled have no message, since no deletion remains to be cancelled in
    // either case. Each other outcome has its own text, compared word for word, so any change of
    // wording has to be made here as well.
    const std::vector<std::pair<Outcome, std::optional<std::string>>> failures{
        {Outcome::cancelled, std::nullopt},
        {Outcome::notScheduled, std::nullopt},
        {Outcome::tryAgain, "Could not cancel deletion just now \u2014 try again."},
        {Outcome::vaultLocked, "Unlock Velmora on this computer to cancel deletion here, or cancel on velmora.app."},
        {Outcome::sessionExpired, "Sign in again on this computer or cancel on velmora.app."},
        {Outcome::cannotCancelOnThisMac, "This computer cannot verify your account key for one-click cancel. Cancel "
                                         "on velmora.app with your Emergency Kit or password."},
        {Outcome::serverUnavailable,
         "Could not reach the account server. Try again in a moment or cancel on velmora.app."},
    };
    for (const auto& [outcome, message] : failures) {
        EXPECT_EQ(PendingAccountDeletionCopy::cancelFailureMessage(outcome), message);
    }
}

} // namespace
} // namespace velmora
