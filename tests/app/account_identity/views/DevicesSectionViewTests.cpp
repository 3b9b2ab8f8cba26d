/*
 * Drives the devices section through its public display call and checks the rows, the sign-out
 * button, the empty text and the footer it ends up showing. Each test builds a state, turns it
 * into a view with Devices::present and hands that to the widget, so presentation and drawing are
 * tested together. Clicks come back through the onRemove and onSignOutOthers callbacks, which only
 * record here; the list changes only when a test displays another state.
 */
#include "app/account/views/AccountDevicesSectionView.hpp"
#include "app/design/views/VLBadge.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace DevicesSectionViewTests {

using Devices = AccountDevicesSection;

constexpr double now = 738936000.0; // 2024-06-01 12:00 UTC, seconds since 2001-01-01

// Without a last-seen date the row's subtitle is expected to be just "Linux"; with one, the time
// is added after a dot.
AccountDevice device(std::string id, std::string name, std::optional<Date> lastSeen = std::nullopt) {
    return AccountDevice{std::move(id), std::move(name), "Linux", lastSeen};
}

// The clock and the locale are fixed so that the last-seen texts do not depend on when or where
// the test runs.
Devices::State stateWith(std::vector<AccountDevice> devices, std::optional<std::string> current) {
    Devices::State s;
    s.devices = std::move(devices);
    s.currentDeviceID = std::move(current);
    s.now = Date(now);
    s.locale = "en_US";
    return s;
}

// The devices were last seen 120 seconds ago, three days (259200 seconds) ago and at no known
// time. The third also has an empty name, which leads to the title "Unknown device".
std::vector<AccountDevice> threeDevices() {
    return {device("AAA", "Ada's laptop", Date(now - 120)), device("BBB", "Studio desktop", Date(now - 86400 * 3)),
            device("CCC", "")};
}

class DevicesSectionViewTest : public ::testing::Test {
protected:
    // Qt widgets need an application object before they are constructed. This hook runs before the
    // first fixture, and so before its section member, is created.
    static void SetUpTestSuite() { testing::ensureTestApplication(); }

    void SetUp() override {
        section.onRemove = [this](const std::string& id) { removed.push_back(id); };
        section.onSignOutOthers = [this] { ++signOutsAsked; };
    }
    void show(const Devices::State& state) { section.display(Devices::present(state)); }
    // The section is never opened as a window, so isVisible() would be false throughout.
    // isVisibleTo asks whether the widget would appear if the section did; a null widget counts as
    // not shown.
    bool shows(const QWidget* widget) const { return widget && widget->isVisibleTo(&section); }
    // The device rows in the order the panel lays them out.
    std::vector<std::string> panelOrder() const {
        std::vector<std::string> ids;
        for (QWidget* row : section.rows()) {
            // rows() can hold other widgets than device rows, and hidden ones, so both the cast
            // and the visibility check are needed to get the order a user would see.
            if (auto* device = qobject_cast<AccountDeviceRow*>(row); device && shows(device)) {
                ids.push_back(device->shownRow().id);
            }
        }
        return ids;
    }

    AccountDevicesSectionView section;
    std::vector<std::string> removed;
    int signOutsAsked = 0;
};

TEST_F(DevicesSectionViewTest, OnlyThisComputersRowHasTheBadgeAndTheOthersOfferRemove) {
    // The current id is given in lower case while the device is "BBB", so the match has to ignore
    // case for the badge to appear.
    show(stateWith(threeDevices(), "bbb"));
    EXPECT_EQ(panelOrder(), (std::vector<std::string>{"AAA", "BBB", "CCC"}));
    struct Expect {
        const char* id;
        QString title;
        bool badge;
        bool remove;
    };
    for (const Expect& e : {Expect{"AAA", "Ada's laptop", false, true}, Expect{"BBB", "Studio desktop", true, false},
                            Expect{"CCC", "Unknown device", false, true}}) {
        SCOPED_TRACE(e.id);
        AccountDeviceRow* row = section.rowFor(e.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->titleLabel()->text(), e.title);
        EXPECT_EQ(shows(row->badge()), e.badge);
        EXPECT_EQ(shows(row->removeButton()), e.remove);
    }
    EXPECT_EQ(section.rowFor("BBB")->badge()->text(), "This device");
    // Only the start is compared, which leaves the wording of the relative time out of this test.
    EXPECT_TRUE(
        section.rowFor("AAA")->subtitleLabel()->text().startsWith(QString::fromUtf8("Linux \u00b7 last seen ")));
    EXPECT_EQ(section.rowFor("CCC")->subtitleLabel()->text(), "Linux");

    // The clicks go against the list order, so the recorded ids must come from the clicked rows.
    // No new view is displayed in between, so both rows are still there.
    section.rowFor("CCC")->removeButton()->click();
    section.rowFor("AAA")->removeButton()->click();
    EXPECT_EQ(removed, (std::vector<std::string>{"CCC", "AAA"}));
    EXPECT_TRUE(shows(section.signOutOthersButton()));
    EXPECT_FALSE(shows(section.emptyLabel()));
}

TEST_F(DevicesSectionViewTest, WithoutACurrentIdEveryRowOffersRemove) {
    // With no current id, no row can be taken for this computer, so no row loses its Remove
    // button.
    show(stateWith(threeDevices(), std::nullopt));
    for (const char* id : {"AAA", "BBB", "CCC"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(shows(section.rowFor(id)->badge()));
        EXPECT_TRUE(shows(section.rowFor(id)->removeButton()));
    }
}

TEST_F(DevicesSectionViewTest, AnEmptyListShowsItsTextAndNoButton) {
    // A filled list is shown first so that the empty one has rows to take away; starting empty
    // would not show that old rows go.
    show(stateWith(threeDevices(), "AAA"));
    show(stateWith({}, "AAA"));
    EXPECT_TRUE(shows(section.emptyLabel()));
    EXPECT_EQ(section.emptyLabel()->text(), "No devices registered yet.");
    EXPECT_FALSE(shows(section.signOutOthersButton()));
    EXPECT_TRUE(panelOrder().empty());
    EXPECT_EQ(section.rowFor("AAA"), nullptr);
}

TEST_F(DevicesSectionViewTest, SignOutOthersIsDisabledWhileItRunsAndAsksOtherwise) {
    Devices::State s = stateWith({device("AAA", "Ada's laptop")}, "AAA");
    s.signOutOtherDevicesBusy = true;
    show(s);
    EXPECT_TRUE(shows(section.signOutOthersButton())) << "shown even when this computer is the only device";
    EXPECT_FALSE(section.signOutOthersButton()->isEnabled());
    // click() on a disabled button does nothing, so the count stays at 0 until the state is
    // displayed again without the busy flag.
    section.signOutOthersButton()->click();
    EXPECT_EQ(signOutsAsked, 0);
    s.signOutOtherDevicesBusy = false;
    show(s);
    section.signOutOthersButton()->click();
    EXPECT_EQ(signOutsAsked, 1);
    EXPECT_EQ(section.signOutOthersButton()->accessibleName(), QString::fromUtf8("Sign Out All Other Devices\u2026"));
}

TEST_F(DevicesSectionViewTest, TheNoticeIsTheFooterWhileThereIsOne) {
    Devices::State s = stateWith(threeDevices(), "AAA");
    show(s);
    // The footer is null, not an empty label, when there is no notice, which is why its pointer is
    // asserted before each text is read. The notice is set, removed and set again to cover the
    // footer's return as well.
    EXPECT_EQ(section.footerText(), nullptr);
    s.deviceNotice = "Couldn't remove the device. Check your connection and try again.";
    show(s);
    ASSERT_NE(section.footerText(), nullptr);
    EXPECT_EQ(section.footerText()->text().toStdString(), *s.deviceNotice);
    s.deviceNotice.reset();
    show(s);
    EXPECT_EQ(section.footerText(), nullptr);
    s.deviceNotice = "Signed out 2 other devices.";
    show(s);
    ASSERT_NE(section.footerText(), nullptr);
    EXPECT_EQ(section.footerText()->text().toStdString(), *s.deviceNotice);
}

TEST_F(DevicesSectionViewTest, AChangedListKeepsRowsByIdInTheServicesOrderAndTheFocus) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Adding the section to the layout makes it a child of the window, which then deletes it; that
    // is why it is created with new and never deleted here.
    auto* shown = new AccountDevicesSectionView;
    std::vector<std::string> asked;
    shown->onRemove = [&asked](const std::string& id) { asked.push_back(id); };
    layout->addWidget(shown);
    shown->display(Devices::present(stateWith(threeDevices(), "AAA")));
    window.show();
    window.activateWindow();
    // Keyboard focus is only reported in an active window, so unlike the other tests this one
    // needs a real window and has to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The pointer is kept to compare identity later: the same device must keep the same row
    // object, or the focus inside it would be lost.
    AccountDeviceRow* studio = shown->rowFor("BBB");
    ASSERT_NE(studio, nullptr);
    studio->removeButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(studio->removeButton()->hasFocus());

    // "CCC" is gone, "DDD" is new and the service now lists "BBB" first.
    std::vector<AccountDevice> next{device("BBB", "Studio desktop"), device("DDD", "New laptop"),
                                    device("AAA", "Ada's laptop")};
    shown->display(Devices::present(stateWith(next, "AAA")));
    EXPECT_EQ(shown->rowFor("BBB"), studio);
    EXPECT_EQ(shown->rowFor("CCC"), nullptr);
    std::vector<std::string> order;
    for (QWidget* row : shown->rows()) {
        // The visibility is asked relative to this local section, so the fixture's panelOrder(),
        // which looks at its own section, cannot be used.
        if (auto* device = qobject_cast<AccountDeviceRow*>(row); device && device->isVisibleTo(shown)) {
            order.push_back(device->shownRow().id);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"BBB", "DDD", "AAA"}));
    EXPECT_TRUE(studio->removeButton()->hasFocus());
    // "BBB" had a last-seen date before and has none in the new list, so the plain "Linux" shows
    // that a kept row is also redrawn.
    EXPECT_EQ(studio->subtitleLabel()->text(), "Linux");
    // A row added by a later display must be connected to onRemove just like those of the first
    // one.
    shown->rowFor("DDD")->removeButton()->click();
    EXPECT_EQ(asked, (std::vector<std::string>{"DDD"}));
}

} // namespace DevicesSectionViewTests
} // namespace velmora
