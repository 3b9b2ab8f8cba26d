/*
 * Checks when AI writing is offered and that the offer matches what happens on use. The action
 * panel and a popup are built on one writing service, and the panel's answer is compared with
 * whether performing an action opens a draft. A second test covers merging the paste stack that
 * the popup was given at construction. Both build the view model by hand, because they need
 * dependencies that the fixture's start() does not set.
 */
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupWritingPane.hpp"
#include "app/shell/PopupHistoryAdapter.hpp"
#include "app/shell/ShellActionPanelServices.hpp"
#include "tests/app/popup_aiwriting/WritingFixture.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using Availability = OnDeviceAIHardwareAvailability;

class WritingOfferTest : public WritingFixture {};

// The action panel offers the writing actions exactly when a started draft would open.
TEST_F(WritingOfferTest, TheShellOffersWritingWhenTheModelMayRun) {
    // An offer needs the switch on, the policy's consent and a system that could run the model. A
    // model that is merely not ready or not enabled still counts, since the draft can explain it.
    struct Case {
        const char* name;
        Availability availability;
        bool switchOn;
        bool policyAllows;
        bool offered;
    };
    const std::vector<Case> cases = {
        {"available", Availability::available, true, true, true},
        {"not enabled yet: the draft says why", Availability::appleIntelligenceNotEnabled, true, true, true},
        {"model not ready yet: the draft says why", Availability::modelNotReady, true, true, true},
        {"not eligible", Availability::deviceNotEligible, true, true, false},
        {"unsupported system", Availability::unsupportedOS, true, true, false},
        {"switched off", Availability::available, false, true, false},
        {"forbidden by policy", Availability::available, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writer.availability = c.availability;
        auto settings = UserDefaults::makeInMemory();
        settings->set(std::string(OnDeviceAIWritingSettings::userSettingKey), c.switchOn);
        const bool allows = c.policyAllows;
        // The policy is handed over as a callback, beside the switch read from the settings made
        // for this case.
        auto service =
            std::make_shared<OnDeviceAIWritingService>(writer.environment(), *settings, [allows] { return allows; });
        ShellActionPanelServices shell(nullptr, service);
        EXPECT_EQ(shell.isAIWritingOffered(), c.offered);

        // A model with the same service starts a draft exactly when the panel offers one.
        ClipboardPopupViewModel::Dependencies dependencies(main, clock, PopupHistoryAdapter::make(*parts));
        dependencies.aiWritingService = service;
        adopt({clip("A", 20)});
        ClipboardPopupViewModel popup(std::move(dependencies));
        // The loaded clip has to reach the display list first, as the action takes that list's
        // front item.
        runAll();
        popup.itemActions().perform(PopupItemAction::plain(PopupItemAction::Kind::cleanUpFormatting), popup.displayList().displayItems().front());
        // Checked without running the executor, so the draft must open within the action itself,
        // even when it goes on to show a failure.
        EXPECT_EQ(popup.writingPane().isAIWritingDraft(), c.offered);
        // The first call stops a model that is writing and the second leaves the draft. Running
        // the executor then lets cancelled work wind down before this case's popup is destroyed.
        popup.detailEdits().cancelInlineEdit();
        popup.detailEdits().cancelInlineEdit();
        runAll();
    }
    EXPECT_FALSE(ShellActionPanelServices(nullptr).isAIWritingOffered()) << "no writing service, no offer";
}

TEST_F(WritingOfferTest, ThePopupsOwnPasteStackIsMergedWhenNoneIsGiven) {
    PasteStackManager own(*defaults);
    adopt({clip("A", 30), clip("B", 20)});
    ClipboardPopupViewModel::Dependencies dependencies(main, clock, PopupHistoryAdapter::make(*parts));
    dependencies.userDefaults = defaults.get();
    dependencies.pasteStack = &own;
    dependencies.aiWritingService = std::make_shared<OnDeviceAIWritingService>(writer.environment(), *defaults);
    model = std::make_unique<ClipboardPopupViewModel>(std::move(dependencies));
    runAll();
    // Appended against the display order, which has "A" first, so the ids "B", "A" expected below
    // show that the merge follows the stack.
    own.append("B", "b");
    own.append("A", "a");
    // Called without a stack, so the one given in the dependencies is used.
    EXPECT_TRUE(model->writingPane().canOfferMergePasteStackWithAI());
    model->writingPane().beginMergeStackWithAI();
    pump();
    ASSERT_TRUE(model->writingPane().isAIWritingDraft());
    std::vector<std::string> ids;
    for (const auto& snapshot : ai().sourceSnapshots) ids.push_back(snapshot.itemID);
    EXPECT_EQ(ids, (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(writer.generations.size(), 1u);
}

} // namespace
} // namespace velmora::testing
