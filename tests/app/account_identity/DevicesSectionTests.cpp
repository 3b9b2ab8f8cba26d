/*
 * The tests feed a device list, the current device's id, a clock and a locale into the section's
 * rules and read back a finished view. They cover when the section appears, how this computer's
 * row is recognised and kept from removal, and how rows are titled and told apart. The view and
 * removalTarget work from the same state, so several tests check that the two agree.
 */
#include "app/account/AccountDevicesSection.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace devices_section_tests {

using D = AccountDevicesSection;
using Phase = AccountPhase;

constexpr double now = 738936000.0; // 2024-06-01 12:00 UTC, seconds since 2001-01-01

// Every test device is on "Linux", so a subtitle differs only through its id mark or its last-seen
// time.
AccountDevice device(std::string id, std::string name, std::optional<Date> lastSeen = std::nullopt) {
    return AccountDevice{std::move(id), std::move(name), "Linux", lastSeen};
}

// Builds the smallest state that present can work on. A nullopt for current means that no row is
// known to be this computer.
D::State stateWith(std::vector<AccountDevice> devices, std::optional<std::string> current) {
    D::State s;
    s.devices = std::move(devices);
    s.currentDeviceID = std::move(current);
    // The fixed clock and locale keep the "last seen" texts the same on any machine and on any
    // day.
    s.now = Date(now);
    s.locale = "en_US";
    return s;
}

// Locked, unlocked and needsVaultKey count as having a session. A phase that only knows an
// address, needsMasterPassword, does not.
TEST(AccountDevicesSection, isShownOnlyWhileASessionIsHere) {
    const struct {
        Phase phase;
        bool shown;
    } cases[] = {
        {Phase::locked("a@example.com"), true},
        {Phase::unlocked(), true},
        {Phase::needsVaultKey(), true},
        {Phase::needsMasterPassword("a@example.com"), false},
        {Phase::signedOut(), false},
        {Phase::working(), false},
        {Phase::recoveryRequest(), false},
        {Phase::recoveryRedeem(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.phase.kind));
        EXPECT_EQ(D::isShown(c.phase), c.shown);
    }
}

TEST(AccountDevicesSection, anEmptyListShowsItsTextAndNoSignOutButKeepsTheNotice) {
    D::State s = stateWith({}, "ABC");
    // The notice reports on an action already taken, so it must outlive the list it emptied.
    s.deviceNotice = "Signed out 2 other devices.";
    const D::View view = D::present(s);
    EXPECT_EQ(view.emptyText, std::optional<std::string>("No devices registered yet."));
    EXPECT_TRUE(view.rows.empty());
    EXPECT_FALSE(view.showsSignOutOthers);
    EXPECT_EQ(view.footer, s.deviceNotice);

    // With the notice cleared the footer has to vanish altogether, not turn into an empty string.
    s.deviceNotice.reset();
    EXPECT_FALSE(D::present(s).footer);
}

// The current id is trimmed and compared without regard to case, but in full: " 1f2e-ab\n" finds
// "1F2E-AB", while "77CD" does not find "77CD-00".
TEST(AccountDevicesSection, thisComputersRowIsFoundWhateverTheCaseAndIsNeverOfferedForRemoval) {
    const std::vector<AccountDevice> devices = {device("1F2E-AB", "Work laptop"), device("77CD-00", "Home"),
                                                device("9", "Spare")};
    const struct {
        std::string label;
        std::optional<std::string> current;
        std::vector<bool> currentRows;
    } cases[] = {
        {"exact id", "77CD-00", {false, true, false}},
        {"the service's other letter case", "77cd-00", {false, true, false}},
        {"surrounding white space", " 1f2e-ab\n", {true, false, false}},
        {"no current id", std::nullopt, {false, false, false}},
        {"an id not listed", "FFFF", {false, false, false}},
        {"a prefix is not the id", "77CD", {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const D::State s = stateWith(devices, c.current);
        const D::View view = D::present(s);
        // The loop below indexes rows by device, so a wrong size has to end the test first.
        ASSERT_EQ(view.rows.size(), devices.size());
        for (std::size_t i = 0; i < devices.size(); ++i) {
            SCOPED_TRACE(devices[i].id);
            EXPECT_EQ(view.rows[i].id, devices[i].id) << "the service's order and ids are kept";
            EXPECT_EQ(view.rows[i].isCurrent, c.currentRows[i]);
            EXPECT_EQ(view.rows[i].offersRemove, !c.currentRows[i]);
            // Hiding the remove button is not the sole guard. The lookup by id must refuse this
            // computer as well, and for other rows it must hand back the very device listed.
            const std::optional<AccountDevice> target = D::removalTarget(s, devices[i].id);
            if (c.currentRows[i]) {
                EXPECT_FALSE(target) << "this computer is never put up for removal";
            } else {
                EXPECT_EQ(target, std::optional<AccountDevice>(devices[i]));
            }
        }
        // Signing out the others is offered for any list that is not empty, even when no row could
        // be matched to this computer.
        EXPECT_TRUE(view.showsSignOutOthers);
    }
}

TEST(AccountDevicesSection, removalAsksOnlyForAListedDevice) {
    const D::State s = stateWith({device("A1", "One")}, std::nullopt);
    // A target has to come from the list, so an unknown id, or an empty one, yields nothing to ask
    // about.
    EXPECT_FALSE(D::removalTarget(s, "B2"));
    EXPECT_FALSE(D::removalTarget(s, ""));
    EXPECT_TRUE(D::removalTarget(s, "A1"));
}

TEST(AccountDevicesSection, theOnlyDeviceBeingThisComputerStillOffersSigningOutTheOthers) {
    // "ME" and "me" match without regard to case, which leaves no other device in the list.
    D::State s = stateWith({device("ME", "This laptop")}, "me");
    D::View view = D::present(s);
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_TRUE(view.rows[0].isCurrent);
    EXPECT_TRUE(view.showsSignOutOthers);
    EXPECT_TRUE(view.signOutOthersEnabled);

    // While the request runs the button stays in place and is merely disabled, so the layout does
    // not jump.
    s.signOutOtherDevicesBusy = true;
    view = D::present(s);
    EXPECT_TRUE(view.showsSignOutOthers);
    EXPECT_FALSE(view.signOutOthersEnabled);
}

TEST(AccountDevicesSection, namesAndRemovalTitles) {
    const struct {
        std::optional<AccountDevice> device;
        // Read only when a device is set, so the nullopt row leaves it empty.
        std::string rowTitle;
        std::string revokeTitle;
    } cases[] = {
        {device("1", "Work MacBook"), "Work MacBook", "Remove \u201cWork MacBook\u201d from your account?"},
        {device("2", ""), "Unknown device", "Remove the unnamed device from your account?"},
        {device("3", " "), " ", "Remove \u201c \u201d from your account?"},
        {std::nullopt, "", "Remove the unnamed device from your account?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.revokeTitle);
        EXPECT_EQ(D::revokeTitle(c.device), c.revokeTitle);
        if (c.device) {
            // The state passed here lists no devices, so the title has to come from the device
            // argument alone.
            EXPECT_EQ(D::row(*c.device, stateWith({}, std::nullopt)).title, c.rowTitle);
        }
    }
}

TEST(AccountDevicesSection, theSubtitleIsThePlatformThenWhenItWasLastSeen) {
    const struct {
        std::optional<Date> lastSeen;
        std::string subtitle;
    } cases[] = {
        {std::nullopt, "Linux"},
        {Date(now - 2 * 3600), "Linux \u00b7 last seen 2 hours ago"},
        {Date(now - 3 * 86400), "Linux \u00b7 last seen 3 days ago"},
    };
    // Times are worked back from the fixed clock: 2 * 3600 seconds earlier reads as 2 hours ago,
    // and 3 * 86400 as 3 days. Without a time the separator is dropped too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subtitle);
        EXPECT_EQ(D::deviceSubtitle(device("1", "One", c.lastSeen), Date(now), "en_US"), c.subtitle);
    }
}

// Ids are stripped of hyphens and upper-cased, then cut to six characters or as many more as it
// takes. 3f2a1c00 and 3f2a1c0a agree in their first seven, so eight are shown. A row whose name is
// unique gets no mark.
TEST(AccountDevicesSection, rowsOfEqualNamesShowAsMuchOfTheirIdsAsTellsThemApart) {
    const struct {
        const char* name;
        std::vector<AccountDevice> devices;
        std::vector<std::string> subtitles;
    } cases[] = {
        {"different names: no ids",
         {device("3f2a1c00-0000-4000-8000-000000000001", "vm"), device("9b7e0d00-0000-4000-8000-000000000002", "pc")},
         {"Linux", "Linux"}},
        {"equal names: six characters, upper case, no hyphen",
         {device("3f2a1c00-0000-4000-8000-000000000001", "vm"), device("9b7e0d00-0000-4000-8000-000000000002", "vm"),
          device("c0ffee00-0000-4000-8000-000000000003", "pc")},
         {"Linux \u00b7 ID 3F2A1C", "Linux \u00b7 ID 9B7E0D", "Linux"}},
        {"ids that start alike: until they differ",
         {device("3f2a1c00-0000-4000-8000-000000000001", "vm"), device("3f2a1c0a-0000-4000-8000-000000000002", "vm")},
         {"Linux \u00b7 ID 3F2A1C00", "Linux \u00b7 ID 3F2A1C0A"}},
        {"unnamed devices are alike too",
         {device("aaaaaa01-0000-4000-8000-000000000001", ""), device("bbbbbb02-0000-4000-8000-000000000002", "")},
         {"Linux \u00b7 ID AAAAAA", "Linux \u00b7 ID BBBBBB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The marks depend on the other rows, so the subtitles have to be read from the whole
        // view, not from one device at a time.
        const D::View view = D::present(stateWith(c.devices, std::nullopt));
        ASSERT_EQ(view.rows.size(), c.subtitles.size());
        for (std::size_t i = 0; i < c.subtitles.size(); ++i) EXPECT_EQ(view.rows[i].subtitle, c.subtitles[i]);
    }

    // The mark sits between the platform and when the device was last seen; this computer's row
    // has it too, so the id read here can be found in the other computer's list.
    const D::View seen = D::present(stateWith({device("3f2a1c00-0000-4000-8000-000000000001", "vm", Date(now - 120)),
                                               device("9b7e0d00-0000-4000-8000-000000000002", "vm", Date(now - 30))},
                                              "3F2A1C00-0000-4000-8000-000000000001"));
    ASSERT_EQ(seen.rows.size(), 2u);
    // The current id was given in upper case and the list holds it in lower case; the row is still
    // recognised.
    EXPECT_TRUE(seen.rows[0].isCurrent);
    // 120 seconds before the clock reads as 2 minutes, and six characters already separate 3F2A1C
    // from 9B7E0D.
    EXPECT_EQ(seen.rows[0].subtitle, "Linux \u00b7 ID 3F2A1C \u00b7 last seen 2 minutes ago");
    EXPECT_EQ(seen.rows[1].title, "vm");
}

} // namespace devices_section_tests
} // namespace velmora
