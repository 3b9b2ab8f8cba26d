/*
 * Exercises a table of pending sign-in codes and sign-up confirmations keyed by e-mail address,
 * with expiry driven by a clock that moves only when a test advances it. A test builds its own
 * clock and table, stores entries and reads them back, so no state passes between tests. The table
 * asks the clock for the time through a closure, so the clock is declared first and has to outlive
 * the table.
 */
#include "core/account/identity/PendingCodes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

using Entry = PendingCodes::Entry;

// A clock the test moves by hand.
struct HandClock {
    Date now{800000000.0};
    // The closure holds a pointer to this clock, not a copy of the time, so a later advance()
    // reaches a table that was built earlier.
    PendingCodes::Now function() {
        return [this] { return now; };
    }
    void advance(double seconds) { now = now.addingTimeInterval(seconds); }
};

TEST(PendingCodes, AnAddressIsOneEntryWhateverItsCapitalisation) {
    HandClock clock;
    PendingCodes codes(clock.function());
    codes.set("Alice@Example.COM", Entry::emailOTP("session-1"));
    EXPECT_EQ(codes.entry("alice@example.com"), Entry::emailOTP("session-1"));
    codes.set("ALICE@example.com", Entry::confirmSignUp(std::nullopt));
    EXPECT_EQ(codes.entry("alice@EXAMPLE.com"), Entry::confirmSignUp(std::nullopt));
    EXPECT_EQ(codes.count(), 1u);
    codes.remove("aLiCe@example.com");
    EXPECT_EQ(codes.entry("alice@example.com"), std::nullopt);
    // The kind counts in the comparison even when the text is the same; otherwise the checks above
    // could not tell a confirmation from a sign-in code.
    EXPECT_NE(Entry::confirmSignUp("s"), Entry::emailOTP("s"));
}

TEST(PendingCodes, StoringIfAbsentLeavesAnyLiveEntryAlone) {
    HandClock clock;
    PendingCodes codes(clock.function());
    EXPECT_TRUE(codes.setIfAbsent("bob@example.com", Entry::confirmSignUp(std::nullopt)));
    EXPECT_FALSE(codes.setIfAbsent("BOB@example.com", Entry::confirmSignUp("other")));
    codes.set("bob@example.com", Entry::emailOTP("otp"));
    EXPECT_FALSE(codes.setIfAbsent("bob@example.com", Entry::confirmSignUp(std::nullopt)));
    EXPECT_EQ(codes.entry("bob@example.com"), Entry::emailOTP("otp"));

    // This lands exactly on the lifetime, not past it: an entry is already gone at that instant.
    clock.advance(PendingCodes::emailOTPLifetimeSeconds);
    EXPECT_TRUE(codes.setIfAbsent("bob@example.com", Entry::confirmSignUp(std::nullopt)))
        << "an expired entry counts as none";
}

TEST(PendingCodes, ASignInCodeExpiresAfter15MinutesAndAConfirmationAfter24Hours) {
    struct Case {
        const char* name;
        Entry entry;
        double lifetime;
    };
    for (const auto& c : {Case{"sign-in code", Entry::emailOTP("s"), 15 * 60.0},
                          Case{"sign-up confirmation", Entry::confirmSignUp("c"), 24 * 3600.0}}) {
        SCOPED_TRACE(c.name);
        HandClock clock;
        PendingCodes codes(clock.function());
        codes.set("carol@example.com", c.entry);
        // One second short of the limit the entry is still there: a sign-in code answers at 899
        // seconds and is gone at 900.
        clock.advance(c.lifetime - 1);
        EXPECT_EQ(codes.entry("carol@example.com"), c.entry);
        clock.advance(1);
        EXPECT_EQ(codes.entry("carol@example.com"), std::nullopt);
        EXPECT_EQ(codes.count(), 0u);
    }
}

TEST(PendingCodes, StoringAgainRestartsTheEntrysLifetime) {
    HandClock clock;
    PendingCodes codes(clock.function());
    codes.set("dan@example.com", Entry::emailOTP("first"));
    clock.advance(10 * 60);
    codes.set("dan@example.com", Entry::emailOTP("second"));
    // Now 20 minutes after the first code but only 10 after the second. A lifetime counted from
    // the first would have ended at 15.
    clock.advance(10 * 60);
    EXPECT_EQ(codes.entry("dan@example.com"), Entry::emailOTP("second"));
}

TEST(PendingCodes, AtMost64AddressesAreKeptTheOldestDroppedFirst) {
    HandClock clock;
    PendingCodes codes(clock.function());
    // The clock stands still here, so the entries carry the same time and the order of storing has
    // to decide which is oldest.
    for (int i = 0; i < 64; ++i) codes.set("user" + std::to_string(i) + "@example.com", Entry::emailOTP("s"));
    // Re-storing an address already held neither grows the table nor drops another.
    codes.set("USER0@example.com", Entry::emailOTP("renewed"));
    EXPECT_EQ(codes.count(), 64u);
    EXPECT_TRUE(codes.entry("user1@example.com"));

    // The table is full, so this needs a place. Storing user0 again made it the newest, which
    // leaves user1 as the oldest.
    codes.set("newcomer@example.com", Entry::emailOTP("s"));
    EXPECT_EQ(codes.count(), 64u);
    EXPECT_EQ(codes.entry("user1@example.com"), std::nullopt) << "stored longest ago";
    EXPECT_EQ(codes.entry("user0@example.com"), Entry::emailOTP("renewed"));
    EXPECT_TRUE(codes.entry("user2@example.com"));
    EXPECT_TRUE(codes.entry("newcomer@example.com"));
}

TEST(PendingCodes, ExpiredEntriesMakeRoomBeforeALiveOneIsDropped) {
    HandClock clock;
    PendingCodes codes(clock.function());
    codes.set("early@example.com", Entry::emailOTP("s"));
    // Past the 15 minutes of a sign-in code, while the confirmations stored next last 24 hours.
    clock.advance(20 * 60);
    for (int i = 0; i < 63; ++i) codes.set("user" + std::to_string(i) + "@example.com", Entry::confirmSignUp({}));
    // The expired code and 63 confirmations make 64, so this 65th address needs room.
    codes.set("late@example.com", Entry::confirmSignUp({}));
    EXPECT_EQ(codes.count(), 64u);
    EXPECT_TRUE(codes.entry("user0@example.com")) << "the expired sign-in code made the room";
}

} // namespace
} // namespace velmora
