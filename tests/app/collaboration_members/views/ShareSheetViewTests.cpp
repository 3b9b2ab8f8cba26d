/*
 * Drives a ShareSheet through its buttons, switch, list and date picker, then checks what is
 * visible, what reached the copy hook and what the manager holds. Four tests get their sheet from
 * open(), which joins it to the fixture's manager, clock and main executor; the last goes through
 * openShareSheet(). The services run on manual executors, so settle() has to come between an
 * action and the checks on its result.
 */
#include "app/collaboration/views/ShareListModel.hpp"
#include "app/collaboration/views/ShareRowDelegate.hpp"
#include "app/collaboration/views/ShareSheet.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "tests/app/collaboration_members/views/MemberViewsFixture.hpp"

#include <QDateEdit>
#include <QListView>
#include <QToolButton>

namespace velmora::testing::collaboration_members {
namespace share_sheet_view_tests {

// One call of the copy hook. The flag tells a link, copied with true, from a share code, copied
// with false. Comparing whole vectors of these also checks how many copies were made and in what
// order.
struct Copy {
    std::string text;
    bool concealed;
    bool operator==(const Copy&) const = default;
};

class ShareSheetViewTest : public MemberViewsFixture {
protected:
    // Runs before the base fixture's members are destroyed, so the sheets go while the manager,
    // clock and executor they point to still exist. The last settle() then runs out leftover tasks
    // while those are still there.
    ~ShareSheetViewTest() override {
        for (auto& sheet : sheets) delete sheet.data();
        settle();
    }

    // Shows a new sheet and settles it, so the caller gets one whose first tasks have run. With
    // withCopy false the hook stays empty. The destructor deletes the sheet, not the caller.
    ShareSheet* open(const SharedPinboard& pinboard, bool withCopy = true) {
        ShareSheet::Sources sources;
        sources.main = &main;
        sources.collaborationManager = manager.get();
        sources.clock = &clock;
        if (withCopy) {
            // The text is recorded before the result is returned, so a refused copy is in the list
            // too. copyWorks is read at the call, so a test may change it after the sheet is open.
            sources.copy = [this](const std::string& text, bool conceal) {
                copies.push_back({text, conceal});
                return copyWorks;
            };
        }
        // Returns 42 whatever it is asked, which makes the share code predictable: the tests
        // expect 100042.
        sources.draw = [](std::uint32_t) { return 42u; };
        auto* sheet = new ShareSheet(std::move(sources), pinboard);
        sheets.push_back(sheet);
        sheet->show();
        settle();
        return sheet;
    }
    // Reads the badge texts from the model rather than from painted rows, in row order, so a
    // comparison checks both the number of links and their order.
    static std::vector<std::string> badges(const ShareSheet& sheet) {
        std::vector<std::string> shown;
        for (int row = 0; row < sheet.activeShareRows()->rowCount(); ++row) {
            shown.push_back(
                sheet.activeShareRows()->index(row).data(ShareListModel::badgeTextRole).toString().toStdString());
        }
        return shown;
    }

    std::vector<Copy> copies;
    bool copyWorks = true;
    // A QPointer turns null when its widget is deleted elsewhere, and deleting null does nothing,
    // so no sheet is deleted twice.
    std::vector<QPointer<QWidget>> sheets;
};

TEST_F(ShareSheetViewTest, MakesLinksThatAreCopiedConcealedListsThemAndRevokesThem) {
    signIn(ada);
    SharedPinboard pinboard = pinboardBy(ada);
    pinboard.itemIds = {"clip-1"};
    auto* sheet = open(pinboard);

    EXPECT_EQ(sheet->nameLabel()->text(), "Recipes");
    // The label has no singular form: one item still reads "1 items".
    EXPECT_EQ(sheet->itemCountLabel()->text(), "1 items");
    // isVisibleTo() looks at hidden flags between the widget and the sheet, so the answer does not
    // depend on the window really being on a screen.
    EXPECT_FALSE(sheet->descriptionLabel()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->copyCodeButton()->text(), "Copy Share Code: 100042");
    EXPECT_FALSE(sheet->activeSharesSection()->isVisibleTo(sheet)) << "no links, no section";
    EXPECT_FALSE(sheet->notice()->isVisibleTo(sheet));

    sheet->shareLinkButton()->click();
    settle();
    ASSERT_EQ(manager->activeShares().size(), 1u);
    // A copy, because this share is revoked further down and its ID and link are still compared
    // after that.
    const auto first = manager->activeShares().front();
    ASSERT_TRUE(first.url.has_value());
    EXPECT_EQ(copies, (std::vector<Copy>{{*first.url, true}}));
    EXPECT_TRUE(sheet->activeSharesSection()->isVisibleTo(sheet));
    EXPECT_EQ(badges(*sheet), (std::vector<std::string>{"Edit"}));
    EXPECT_EQ(sheet->activeShareRows()->index(0).data().toString().toStdString(), first.shareID);

    // The switch acts on links made from now on: the first row keeps its "Edit" badge and only the
    // second link is limited to reading.
    sheet->allowEditSwitch()->click();
    settle();
    EXPECT_FALSE(sheet->model().state().allowEdit);
    sheet->shareLinkButton()->click();
    settle();
    EXPECT_EQ(badges(*sheet), (std::vector<std::string>{"Edit", "View"}));
    EXPECT_EQ(manager->activeShares().back().permissions, (std::set<Permission>{Permission::read}));

    // visualRect() answers in viewport coordinates, and the viewport is the widget that takes an
    // item view's mouse events, so the click is sent there and not to the list itself.
    const QRect row = sheet->activeSharesList()->visualRect(sheet->activeShareRows()->index(0));
    click(sheet->activeSharesList()->viewport(), ShareRowDelegate::trashRect(row).center());
    settle();
    EXPECT_EQ(badges(*sheet), (std::vector<std::string>{"View"}));
    for (const auto& share : manager->activeShares()) EXPECT_NE(share.shareID, first.shareID);
}

TEST_F(ShareSheetViewTest, ACopyThatFailsAndTheQRCodeSaySoVisibly) {
    // One row of the table. An empty notice means that the copy must succeed and no notice may
    // appear.
    struct Case {
        const char* name;
        bool withCopy;
        bool copyWorks;
        std::function<void(ShareSheet&)> act;
        QString notice;
    };
    const auto copyCode = [](ShareSheet& sheet) { sheet.copyCodeButton()->click(); };
    const std::vector<Case> cases{
        {"code copied", true, true, copyCode, {}},
        {"copy refused", true, false, copyCode, "Could not copy to the clipboard."},
        {"no copy hook", false, false, copyCode, "Could not copy to the clipboard."},
        {"link not copied", true, false, [](ShareSheet& sheet) { sheet.shareLinkButton()->click(); },
         "Could not copy to the clipboard."},
        {"QR code", true, true, [](ShareSheet& sheet) { sheet.qrCodeButton()->click(); },
         "QR codes are not available in this build."},
    };
    signIn(ada);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both members outlive a row, so they are set anew each time; otherwise copies from one
        // row would count in the next.
        copyWorks = c.copyWorks;
        copies.clear();
        auto* sheet = open(pinboardBy(ada), c.withCopy);
        c.act(*sheet);
        settle();
        EXPECT_EQ(sheet->notice()->isVisibleTo(sheet), !c.notice.isEmpty());
        if (c.notice.isEmpty()) {
            EXPECT_EQ(copies, (std::vector<Copy>{{"100042", false}}));
            continue;
        }
        EXPECT_EQ(sheet->noticeText()->text(), c.notice);
        sheet->noticeClose()->click();
        settle();
        EXPECT_FALSE(sheet->notice()->isVisibleTo(sheet));
    }
}

TEST_F(ShareSheetViewTest, ARefusedLinkShowsTheShareErrorAndTheButtonWorksAgain) {
    // Nobody is signed in here, which is what makes the share fail with "User not initialized".
    auto* sheet = open(pinboardBy(ada));
    sheet->shareLinkButton()->click();
    settle();
    EXPECT_EQ(alertText(sheet->alert()), "Share Error | Failed to create share: User not initialized");
    EXPECT_TRUE(copies.empty());
    answer(sheet->alert(), "OK");
    settle();
    EXPECT_EQ(sheet->alert(), nullptr);
    EXPECT_TRUE(sheet->shareLinkButton()->isEnabled());
}

TEST_F(ShareSheetViewTest, TheExpiryPickerSetsTheDayOfTheNextLink) {
    signIn(ada);
    auto* sheet = open(pinboardBy(ada));
    const QDate shown = sheet->expiryPicker()->date();
    // Counted from the day the picker shows, so the test holds whatever day the sheet starts with.
    sheet->expiryPicker()->setDate(shown.addDays(-10));
    settle();
    sheet->shareLinkButton()->click();
    settle();
    ASSERT_FALSE(manager->activeShares().empty());
    const auto expiry = manager->activeShares().back().expirationDate;
    // Seconds become milliseconds for Qt, and the day is then taken in local time.
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(expiry.timeIntervalSince1970() * 1000)).date(),
              shown.addDays(-10))
        << "any day is taken, a past one too";
}

TEST_F(ShareSheetViewTest, TheFactoryOpensOnlyAPinboardTheManagerHolds) {
    signIn(ada);
    const SharedPinboard pinboard = pinboardBy(ada);
    hold(pinboard);
    QWidget host;
    ShareSheet::Sources sources;
    sources.main = &main;
    sources.collaborationManager = manager.get();
    sources.clock = &clock;
    QPointer<ShareSheet> opened = openShareSheet(&host, sources, pinboard.id.uuidString());
    ASSERT_FALSE(opened.isNull());
    settle();
    EXPECT_EQ(opened->nameLabel()->text(), "Recipes");

    // A random ID is one the manager does not hold: the factory returns null and leaves its alert
    // under the host, where it is found by object name.
    EXPECT_EQ(openShareSheet(&host, sources, Uuid::random().uuidString()), nullptr);
    settle();
    const auto alerts = host.findChildren<QMessageBox*>("collaboration.alert");
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alertText(alerts.front()), "Error | Pinboard not found");
}

} // namespace share_sheet_view_tests
} // namespace velmora::testing::collaboration_members
