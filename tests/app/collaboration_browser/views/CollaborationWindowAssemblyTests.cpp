// The browser as the shell puts it together: its detail column and the sheets its menus and the
// detail view open are the real windows, over the one live manager.

#include "tests/app/collaboration_browser/views/BrowserViewFixture.hpp"

#include "app/collaboration/CollaborationManagerFactory.hpp"
#include "app/collaboration/views/CollaborationSettingsView.hpp"
#include "app/collaboration/views/CollaborationWindowAssembly.hpp"
#include "app/collaboration/views/CreateSharedPinboardSheet.hpp"
#include "app/collaboration/views/InviteMemberSheet.hpp"
#include "app/collaboration/views/JoinPinboardView.hpp"
#include "app/collaboration/views/MemberDetailSheet.hpp"
#include "app/collaboration/views/MemberManagementSheet.hpp"
#include "app/collaboration/views/PinboardDetailView.hpp"
#include "app/collaboration/views/PinboardSettingsSheet.hpp"
#include "app/collaboration/views/ShareSheet.hpp"
#include "platform/foundation/MemoryDefaultsStore.hpp"
#include "tests/app/collaboration_detail/DetailFixture.hpp"

#include <gtest/gtest.h>

#include <QDialog>
#include <QMenu>
#include <QPushButton>

#include <stdexcept>

namespace velmora {
namespace collaboration_window_assembly_tests {

using testing::collaboration_browser_views::BrowserViewTest;

// Drives the real window assembly on the fixture's live manager, first through a complete browser
// and then through its hooks one at a time. SetUp seeds one pinboard Ada owns and one shared with
// her, and services() hands out a full set of collaborators that a test may then thin out or
// extend. Each sheet is opened by a hook, given settle() to appear, looked up with openWindow()
// and closed again. The hooks hold plain pointers into the fixture, so none may be called after it
// is gone.
class CollaborationWindowAssemblyTest : public BrowserViewTest {
protected:
    // Ten seconds pass on either side of seed() so that the sync actor's 5-second spacing holds
    // back neither the seeding nor what a test does next.
    void SetUp() override {
        signIn(ada);
        mine = pinboardBy(ada, "Mine");
        advance(10);
        seed({mine, sharedWithAda("Beta")});
        advance(10);
    }

    // Dialogs a test left open would still be top-level windows in the next test, where
    // openWindow() could find them. The last settle() runs here because the executors and managers
    // are still alive; they go with the fixture's members afterwards.
    void TearDown() override {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(window)) delete window;
        }
        settle();
    }

    // Builds a fresh value on every call, so a test can remove or add a collaborator without
    // touching another test's set. The containerManager and managers fields stay unset here, and
    // that is why the settings hook is empty unless a test fills them in.
    CollaborationWindowServices services() {
        CollaborationWindowServices given;
        given.main = &main;
        given.clock = &clock;
        given.defaults = &preferences;
        given.invitationManager = invitations.get();
        given.clipboard = history;
        // Records the text with its concealed flag and reports success, so nothing here reaches
        // the system clipboard.
        given.copy = [this](const std::string& text, bool concealed) {
            copies.push_back({text, concealed});
            return true;
        };
        return given;
    }

    // The one open top-level window of type T, or null.
    template <typename T>
    static T* openWindow() {
        // A visible T that is itself a top-level window wins; otherwise a visible T nested at any
        // depth inside one is taken, which covers content widgets hosted in a dialog. Widgets
        // inside a closed window do not count, since Qt reports a child of a hidden window as not
        // visible. If several match, the result depends on the window order, so close one sheet
        // before opening the next of its type.
        T* found = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* typed = qobject_cast<T*>(window); typed && typed->isVisible()) found = typed;
            if (!found) {
                for (auto* inner : window->findChildren<T*>()) {
                    if (inner->isVisible()) found = inner;
                }
            }
        }
        return found;
    }

    SharedPinboard mine;
    UserDefaults preferences{std::make_unique<MemoryDefaultsStore>()};
    std::shared_ptr<testing::collaboration_detail::ScriptedClipboard> history =
        std::make_shared<testing::collaboration_detail::ScriptedClipboard>();
    std::vector<std::pair<std::string, bool>> copies;
};

TEST_F(CollaborationWindowAssemblyTest, TheDetailColumnIsThePinboardDetailViewReboundAsTheSelectionMoves) {
    // With no parent widget, the unique_ptr is the browser's only owner and destroys it before
    // TearDown runs.
    std::unique_ptr<QWidget> browser(CollaborationWindowAssembly::makeBrowser(nullptr, services(), manager, mine.id));
    auto* view = qobject_cast<SharedPinboardView*>(browser.get());
    ASSERT_NE(view, nullptr);
    view->resize(900, 600);
    open(*view);

    ASSERT_TRUE(view->model().selectedPinboard());
    auto* detail = qobject_cast<PinboardDetailView*>(view->detailWidget());
    ASSERT_NE(detail, nullptr) << "the initial pinboard is shown in the real detail view";
    EXPECT_EQ(detail->model().pinboard().name, "Mine");
    // A lower bound, because only the fact that the history was read matters and further loads are
    // allowed.
    EXPECT_GE(history->loads, 1u) << "the detail view read the history through the access it was given";

    // Beta is the only seeded pinboard that Ada does not own, so it is at the front of the shared
    // list.
    view->model().setSelectedPinboard(manager->sharedPinboards().front());
    settle();
    // Comparing the pointer, not just the name, tells a rebound view from a newly built one.
    EXPECT_EQ(view->detailWidget(), detail) << "one detail view, re-pointed";
    EXPECT_EQ(detail->model().pinboard().name, "Beta");
}

TEST_F(CollaborationWindowAssemblyTest, EachHookOpensItsSheetOverTheLiveManagerAndSaysWhenItClosed) {
    auto hooks = CollaborationWindowAssembly::browserHooks(services(), manager);
    QWidget parent;
    parent.show();

    hooks.openMemberManagement(&parent, mine.id);
    settle();
    auto* members = openWindow<MemberManagementSheet>();
    ASSERT_NE(members, nullptr);
    members->close();
    settle();

    hooks.openShare(&parent, mine.id);
    settle();
    ASSERT_NE(openWindow<ShareSheet>(), nullptr);
    openWindow<ShareSheet>()->close();
    settle();

    // One running count serves the three hooks that take a closed callback, so it must read 1, 2
    // and then 3. A callback fired twice for one sheet would break the next check as surely as a
    // missing one.
    int closedSheets = 0;
    const auto closed = [&closedSheets] { ++closedSheets; };
    hooks.openCreatePinboard(&parent, closed);
    settle();
    auto* create = openWindow<CreateSharedPinboardSheet>();
    ASSERT_NE(create, nullptr);
    create->close();
    settle();
    EXPECT_EQ(closedSheets, 1) << "the browser hears that the create sheet went";

    std::optional<Uuid> joined;
    hooks.openJoinPinboard(
        &parent, [&joined](const Uuid& id) { joined = id; }, closed);
    settle();
    auto* join = openWindow<JoinPinboardView>();
    ASSERT_NE(join, nullptr);
    // Goes through the button instead of close(), so the closed callback has to follow from Cancel
    // too, while the joined callback must stay silent.
    join->cancelButton()->click();
    settle();
    EXPECT_EQ(openWindow<JoinPinboardView>(), nullptr) << "Cancel closes the join sheet";
    EXPECT_EQ(closedSheets, 2);
    EXPECT_FALSE(joined);

    // Calling an empty std::function throws, so the hook is checked before use.
    ASSERT_TRUE(hooks.openCollaborationOnboarding);
    hooks.openCollaborationOnboarding(&parent, closed);
    settle();
    // The onboarding sheet is found as any visible dialog, without naming its type. If none had
    // opened, nothing would be closed here and the count would stay at 2.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog*>(window) && window->isVisible()) window->close();
    }
    settle();
    EXPECT_EQ(closedSheets, 3);
}

TEST_F(CollaborationWindowAssemblyTest, WhatTheServicesLackLeavesItsHookEmptyOrIsRefused) {
    // No settings collaborators and no history: the browser's own notices speak for them.
    auto bare = services();
    // Drops only this copy's reference; the fixture's history lives on for the full set below.
    bare.clipboard.reset();
    auto hooks = CollaborationWindowAssembly::browserHooks(bare, manager);
    EXPECT_FALSE(hooks.makeDetail);
    EXPECT_FALSE(hooks.openCollaborationSettings);

    // With them, the settings sheet opens over the container's manager.
    CollaborationManager::Environment environment;
    environment.main = &main;
    environment.clock = &clock;
    environment.notifications = &notifications;
    environment.defaults = defaults.get();
    environment.audit = &audit;
    environment.effectivePolicy = [this] { return policy; };
    environment.keychain = keychain.get();
    environment.actorExecutor = &actor;
    environment.isTestingMode = [this] { return testingMode; };
    environment.environment = [this] { return variables; };
    // The settings hook reaches the factory through a plain pointer, so it is declared before the
    // hooks and outlives them.
    CollaborationManagerFactory factory(std::move(environment));
    auto full = services();
    full.containerManager = manager.get();
    full.managers = &factory;
    auto wired = CollaborationWindowAssembly::browserHooks(full, manager);
    ASSERT_TRUE(wired.openCollaborationSettings);
    int closedSheets = 0;
    QWidget parent;
    wired.openCollaborationSettings(&parent, [&closedSheets] { ++closedSheets; });
    settle();
    auto* settings = openWindow<CollaborationSettingsView>();
    ASSERT_NE(settings, nullptr);
    // Compares addresses, so an equal but separate manager would not pass.
    EXPECT_EQ(settings->model().manager().get(), manager.get()) << "the live manager is the settings' manager";

    // Each edit is applied to a fresh set, so exactly one required service is missing at a time.
    // Unlike the optional ones, which merely leave a hook empty, these make browserHooks() throw
    // at once, before any sheet is asked for.
    const std::vector<std::function<void(CollaborationWindowServices&)>> takeOne{
        [](CollaborationWindowServices& given) { given.main = nullptr; },
        [](CollaborationWindowServices& given) { given.clock = nullptr; },
        [](CollaborationWindowServices& given) { given.invitationManager = nullptr; },
    };
    for (const auto& take : takeOne) {
        auto lacking = services();
        take(lacking);
        EXPECT_THROW(CollaborationWindowAssembly::browserHooks(lacking, manager), std::invalid_argument);
    }
    EXPECT_THROW(CollaborationWindowAssembly::browserHooks(services(), nullptr), std::invalid_argument);
}

} // namespace collaboration_window_assembly_tests
} // namespace velmora
