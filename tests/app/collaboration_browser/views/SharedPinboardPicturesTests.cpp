// The browser window as the shell opens it, and pictures of it on the real screen in light and
// dark (only when VELMORA_SCREENSHOT_DIR names a folder for them).
#include "tests/app/collaboration_browser/views/BrowserViewFixture.hpp"

#include "app/collaboration/views/SharedPinboardWindow.hpp"
#include "app/design/views/DesignPalette.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "tests/support/QtScreenPicture.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdlib>

namespace velmora {
namespace shared_pinboard_pictures_tests {

using testing::collaboration_browser_views::BrowserViewTest;

// Opens the browser through SharedPinboardWindow::show, once to check the window's title, size,
// position and deletion, and once to photograph its states. The picture test runs the same
// sequence in light and then dark: an empty window, then a filled one that gains statistics, a
// selection and a failed accept. The seeded lists belong to the fixture's manager and carry over
// from the first pass to the second, while the windows are opened and closed within each pass. The
// folder and scheme must be set before snap() is called, since they form the file name.
class SharedPinboardWindowTest : public BrowserViewTest {
protected:
    // Several pinboards of different looks, and an invitation with a message.
    void fillLists() {
        signIn(ada);
        auto recipes = pinboardBy(ada, "Family Recipes");
        recipes.description = "Dinners we keep coming back to";
        recipes.color = FolderColor::orange;
        recipes.icon = "star";
        auto launch = pinboardBy(ada, "Launch Checklist");
        launch.color = FolderColor::purple;
        launch.icon = "doc";
        launch.isShared = false;
        auto design = sharedWithAda("Design Reviews");
        design.color = FolderColor::green;
        auto snippets = pinboardBy(bo, "Shell Snippets");
        snippets.members.push_back(memberFor(ada, PinboardRole::viewer));
        snippets.color = FolderColor::indigo;
        snippets.icon = "chevron.left.forwardslash.chevron.right";
        advance(10); // past the sync actor's 5-second spacing, before and after
        seed({recipes, launch, design, snippets});
        advance(10);
        // The last argument is 3 days and 4 hours in seconds, 259200 + 14400 = 273600.
        auto invitation = invitationFor(ada, pinboardBy(bo, "Garden Plans"), 3 * 86400 + 4 * 3600);
        invitation.message = "Come plan the spring beds with us!";
        invitations->setReceivedInvitations({invitation});
    }
    // The counters and last activities live in the manager's records.
    void addStatistics() {
        // Runs on through both loops, so no two pinboards show the same figures. The first edit
        // has n = 2: 3 members, 12 items and activity 4800 seconds (80 minutes) ago; the next has
        // n = 3: 4 members, 18 items and activity two hours ago.
        std::int64_t n = 2;
        auto edit = [&](SharedPinboard pinboard) {
            pinboard.statistics.totalMembers = n + 1;
            pinboard.statistics.totalItems = n * 6;
            pinboard.statistics.lastActivity = now().addingTimeInterval(-static_cast<double>(n * 2400));
            ++n;
            manager->applyLocalPinboardEdit(pinboard);
        };
        for (const auto& pinboard : std::vector<SharedPinboard>(manager->ownedPinboards())) edit(pinboard);
        for (const auto& pinboard : manager->sharedPinboards()) edit(pinboard);
    }

    // Supplies the two detail hooks as a pair: makeDetail builds the widget once and rebindDetail
    // re-points it when the selection moves.
    static SharedPinboardViewHooks placeholderDetail() {
        SharedPinboardViewHooks hooks;
        hooks.makeDetail = [](QWidget* parent, PinboardBinding binding) -> QWidget* {
            auto* detail = new QWidget(parent);
            auto* layout = new QVBoxLayout(detail);
            auto* title = new QLabel(QString::fromStdString(binding.get().name), detail);
            // rebindDetail finds the label by this name, so the two strings must stay the same;
            // findChild returns null when nothing matches.
            title->setObjectName(QStringLiteral("placeholder.title"));
            QFont font = title->font();
            font.setPointSizeF(font.pointSizeF() * 1.6);
            font.setBold(true);
            title->setFont(font);
            layout->addWidget(title, 0, Qt::AlignHCenter | Qt::AlignBottom);
            layout->addWidget(new QLabel(QStringLiteral("(the pinboard's detail view goes here)"), detail), 0,
                              Qt::AlignHCenter | Qt::AlignTop);
            return detail;
        };
        hooks.rebindDetail = [](QWidget* detail, PinboardBinding binding) {
            detail->findChild<QLabel*>("placeholder.title")->setText(QString::fromStdString(binding.get().name));
        };
        return hooks;
    }

    // Leaves the size to the window code, unlike makeView(), which forces 900 by 600. The returned
    // pointer is not an owner: the window deletes itself after closing, so callers keep it in a
    // QPointer.
    SharedPinboardView* showWindow(std::shared_ptr<CollaborationManager> over = nullptr,
                                   SharedPinboardViewHooks hooks = {}) {
        SharedPinboardModel::Sources sources;
        sources.main = &main;
        sources.collaborationManager = over ? over : manager;
        sources.invitationManager = invitations.get();
        sources.clock = &clock;
        sources.locale = "en";
        sources.timeZone = "UTC";
        auto* window = SharedPinboardWindow::show(std::move(sources), std::nullopt, std::move(hooks));
        settle();
        return window;
    }

    // With the light scheme and the name browser-empty, the file is light-browser-empty.png in the
    // folder. A picture that fails is reported without stopping the ones after it.
    void snap(QWidget& window, const std::string& name) {
        EXPECT_TRUE(testing::keepScreenPicture(window, folder + "/" + scheme + "-" + name + ".png", [this] { settle(); }));
    }

    std::string folder;
    std::string scheme;
};

TEST_F(SharedPinboardWindowTest, OpensTitledAtItsSizeCentredAndGoesWhenClosed) {
    QPointer<SharedPinboardView> window = showWindow(make(std::nullopt));
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowTitle().toStdString(), "Shared Pinboards");
    // The expected size goes through the same points() conversion as the design's other measures,
    // so a scaled display does not upset the comparison.
    EXPECT_EQ(window->size(), QSize(DesignStyle::points(900), DesignStyle::points(600)));
    EXPECT_LT(window->minimumWidth(), window->width()) << "resizable";
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QPoint offCentre = window->geometry().center() - screen->availableGeometry().center();
        // The Manhattan length adds both offsets: 25 across and 15 down gives 40 and passes, 30
        // and 15 gives 45 and fails.
        EXPECT_LE(offCentre.manhattanLength(), 40); // a window manager may add its frame
    }
    EXPECT_TRUE(window->showsWelcome());
    window->close();
    EXPECT_TRUE(testing::pumpQtEventsUntil([&] {
        // Qt does not deliver a deferred delete from ordinary event processing at the level that
        // posted it, so it is sent explicitly. The QPointer turns null once the widget is really
        // gone.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    })) << "deleted on close";
}

TEST_F(SharedPinboardWindowTest, PicturesEmptyFilledSelectedAndFailedInLightAndDark) {
    const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!dir) GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    folder = dir;
    QDir().mkpath(QString::fromStdString(folder));
    auto inert = make(std::nullopt);
    for (const ColorScheme colors : {ColorScheme::light, ColorScheme::dark}) {
        scheme = colors == ColorScheme::light ? "light" : "dark";
        // Set before the windows are made, so that they are built with the scheme's colours.
        QApplication::setPalette(DesignPalette::make(colors));

        QPointer<SharedPinboardView> empty = showWindow(inert);
        snap(*empty, "browser-empty");
        empty->close();

        // True only in the light pass; by the dark one the manager already holds the pinboards,
        // and seeding again is not needed.
        if (manager->ownedPinboards().empty()) fillLists();
        QPointer<SharedPinboardView> filled = showWindow(manager, placeholderDetail());
        // Applied while the window is open, so the picture also depends on the view following
        // edits to the manager's records.
        addStatistics();
        settle();
        snap(*filled, "browser-filled");

        filled->model().setSelectedPinboard(manager->sharedPinboards().front());
        settle();
        snap(*filled, "browser-selected");

        const int row = rowNamed(*filled, "@ Role: Editor");
        // rowNamed() gives -1 for a missing row, which must not reach the click. The invitation
        // has to outlast the failed accept of the light pass, because the dark pass does not put
        // it back.
        ASSERT_GE(row, 0);
        click(*filled, answerButton(*filled, row, true));
        settle();
        // The accept is meant to fail here; stopping when there is no alert keeps the lines below
        // from using a null pointer.
        ASSERT_NE(filled->errorAlert(), nullptr);
        snap(*filled, "browser-accept-failed");
        // Dismisses the alert before its window is closed, so the next pass starts with neither on
        // screen.
        filled->errorAlert()->buttons().front()->click();
        settle();
        filled->close();
        settle();
    }
    // The palette belongs to the whole application, so later tests in this process would otherwise
    // inherit the dark one.
    QApplication::setPalette(DesignPalette::make(ColorScheme::light));
}

} // namespace shared_pinboard_pictures_tests
} // namespace velmora
