/*
 * Sends each kind of popup request through the road and checks who hears it, when, and with what
 * content. The road is told through the same listener interface that its receivers implement, so
 * one call on it fans out to the connected listeners. One recorder is connected directly and hears
 * within the call; the other is connected through a manually driven executor and hears only when
 * that executor is run.
 */
#include "app/model/PopupShellRequestRoad.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/support/RecordingShellRequests.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

// Each request, told once on the road, reaches a listener connected at once as it is told and
// one connected on an executor only when that executor runs, each time with what it carries.
TEST(PopupShellRequestRoadTest, EachRequestReachesItsListenersWithWhatItCarries) {
    using Action = CategoryComposerRequest::Action;
    // Pairs one call on the road with the full recording it should leave. Each row fills one of
    // the three lists and leaves the others empty, so a request delivered to the wrong callback
    // also fails.
    struct Case {
        const char* name;
        std::function<void(PopupShellRequestListener&)> tell;
        std::vector<RequestedSettingsTab> tabs;
        std::vector<CategoryComposerRequest> composers;
        std::vector<std::string> searches;
    };
    // Rename and remove carry the same category, so only the action separates them. The saved
    // search keeps its outer spaces, which shows that the road passes text on without trimming it.
    const std::vector<Case> cases = {
        {"the settings at the pane shown last",
         [](PopupShellRequestListener& road) { road.openSettingsRequested(RequestedSettingsTab::lastShown); },
         {RequestedSettingsTab::lastShown}, {}, {}},
        {"the settings at the shortcuts",
         [](PopupShellRequestListener& road) { road.openSettingsRequested(RequestedSettingsTab::hotkeys); },
         {RequestedSettingsTab::hotkeys}, {}, {}},
        {"the settings at the account",
         [](PopupShellRequestListener& road) { road.openSettingsRequested(RequestedSettingsTab::accountSync); },
         {RequestedSettingsTab::accountSync}, {}, {}},
        {"the settings at the storage",
         [](PopupShellRequestListener& road) { road.openSettingsRequested(RequestedSettingsTab::storage); },
         {RequestedSettingsTab::storage}, {}, {}},
        {"a new category for a clip",
         [](PopupShellRequestListener& road) { road.categoryComposerRequested({Action::create, std::nullopt, "r1"}); },
         {}, {{Action::create, std::nullopt, "r1"}}, {}},
        {"a category renamed",
         [](PopupShellRequestListener& road) { road.categoryComposerRequested({Action::rename, "Work", std::nullopt}); },
         {}, {{Action::rename, "Work", std::nullopt}}, {}},
        {"a category deleted",
         [](PopupShellRequestListener& road) { road.categoryComposerRequested({Action::remove, "Work", std::nullopt}); },
         {}, {{Action::remove, "Work", std::nullopt}}, {}},
        {"a search saved with its spaces",
         [](PopupShellRequestListener& road) { road.saveSearchRequested("  invoices "); },
         {}, {}, {"  invoices "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Road, executor and recorders are new for each row, so nothing recorded for one request
        // can count towards the next.
        PopupShellRequestRoad road;
        ManualExecutor main;
        RecordingShellRequests atOnce;
        RecordingShellRequests onMain;
        // Both tokens are held in named variables until the row ends. Being declared last, they
        // are destroyed before the recorders, the executor and the road they refer to.
        const ObservationToken direct = road.connect(atOnce);
        const ObservationToken posted = road.connect(onMain, main);
        // The request is told once, and both recorders are checked against that single call.
        c.tell(road);
        EXPECT_EQ(atOnce.settingsTabs, c.tabs);
        EXPECT_EQ(atOnce.composers, c.composers);
        EXPECT_EQ(atOnce.savedSearches, c.searches);
        EXPECT_TRUE(onMain.settingsTabs.empty() && onMain.composers.empty() && onMain.savedSearches.empty())
            << "heard on the executor only once it runs";
        // Delivers what was posted. Comparing whole lists afterwards also catches a request
        // delivered twice.
        main.runUntilIdle();
        EXPECT_EQ(onMain.settingsTabs, c.tabs);
        EXPECT_EQ(onMain.composers, c.composers);
        EXPECT_EQ(onMain.savedSearches, c.searches);
    }
}

} // namespace
} // namespace velmora::testing
