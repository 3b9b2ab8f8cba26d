/*
 * Drives a PopupListPane through key presses, screen watching, showings and hidings, and checks
 * what it asks of the parts around it. One ScriptedListPorts object plays four connected roles and
 * writes the recorded steps into a single list of calls, so their order can be compared across
 * roles. ListPaneTests loads a short history, builds the pane and connects the roles in start(),
 * keeping the tokens that hold those connections. Tests then set the flags on the ports, act on
 * the pane and read the calls, the highlight and the published values. Flags are set after
 * start(), so that building the pane runs with nothing lying over the list.
 */
#include "app/popup/PopupAIWriting.hpp"
#include "app/popup/PopupHighlightTiming.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/model/PopupVisibilityRoad.hpp"
#include "app/popup/PopupAIWriting.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupHighlightTiming.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupListPane.hpp"
#include "tests/support/RecordingShellRequests.hpp"
#include "app/popup/PopupPaneTypes.hpp"
#include "app/popup/PopupPasteStacking.hpp"
#include "app/popup/PopupSeams.hpp"
#include "app/popup/PopupRunLoop.hpp"
#include "app/shell/PopupHistoryAdapter.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Notification.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/history_loading/LoadingFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

// The roles the list reaches, as a script: what lies over the list is set by the test,
// and every step the list asks for is written down.
class ScriptedListPorts : public PopupListPanel,
                          public PopupListEdits,
                          public PopupListClipActions,
                          public PopupListDetailFiles {
public:
    // The interface hands out a reference, so the value is rebuilt into a member that outlives the
    // call. Only panelOpen decides the answer, and a later call overwrites what an earlier
    // reference shows.
    const std::optional<PopupActionPanelState>& actionPanel() const override {
        panel = panelOpen ? std::optional<PopupActionPanelState>(PopupActionPanelState{}) : std::nullopt;
        return panel;
    }
    bool isCustomCategoryPickerShown() const override { return pickerShown; }
    bool isRenaming() const override { return renaming; }
    // Stays empty even while renaming is true, so a test that sets renaming scripts the yes-or-no
    // answer alone and names no clip.
    std::optional<std::string> renamedItemID() const override { return std::nullopt; }
    // Gives no verdict on the key. With the panel open, Down therefore still arrives as
    // moveActionSelection(1) and is written as "panel 1".
    std::optional<bool> handlePointerMenuKey(const PopupKeyEvent&) override { return std::nullopt; }
    void appendToFilter(const std::string& text) override { calls.push_back("filter+" + text); }
    void deleteFilterBackward() override { calls.push_back("filter-"); }
    void runPanelShortcut(const std::string& character, bool) override { calls.push_back("shortcut " + character); }
    void moveActionSelection(int delta) override { calls.push_back("panel " + std::to_string(delta)); }
    // Writes the same words as runPanelAction(), so the calls cannot tell which of the two was
    // asked.
    void runSelectedAction() override { calls.push_back("run panel action"); }
    void runPanelAction(const PopupItemAction&) override { calls.push_back("run panel action"); }
    std::optional<PopupItemAction> panelActionPrintingCommandShift(const std::optional<std::string>&) const override {
        return std::nullopt;
    }
    // Records the request and reports success but leaves panelOpen as it was. A test that wants an
    // open panel sets the flag itself.
    bool openActionPanel() override {
        calls.push_back("open panel");
        return true;
    }
    // Clears the flag as well as recording, so the next actionPanel() answers none, as it would
    // after a real closing.
    void closeActionPanel(bool) override {
        calls.push_back("close panel");
        panelOpen = false;
    }
    // Claims the key, so with the picker up Down is recorded as "picker key" and not as "picker 1"
    // from moveCustomCategorySelection().
    bool handleCustomCategoryPickerKey(const PopupKeyEvent&) override {
        calls.push_back("picker key");
        return true;
    }
    void moveCustomCategorySelection(int delta) override { calls.push_back("picker " + std::to_string(delta)); }
    void submitCustomCategorySelection() override { calls.push_back("submit picker"); }
    // Leaves no entry in calls. A test has to read pickerShown to learn that the picker was
    // closed.
    void closeCustomCategoryPicker() override { pickerShown = false; }
    // Both records and clears the flag, so isRenaming() turns false within the same call.
    void endRename() override {
        calls.push_back("end rename");
        renaming = false;
    }
    // The first step the list takes when the screen begins to be watched.
    void endRenameRefusedWhileObserved() override { calls.push_back("screen watch began"); }
    // From here to requestSearchFocus() the answers are fixed and, apart from pasteItem(), nothing
    // is recorded. An empty list of calls therefore says nothing about whether these steps were
    // asked for.
    bool offerBulkDelete() override { return true; }
    std::optional<JoinHandle<void>> deleteSelectedItem() override { return std::nullopt; }
    std::vector<JoinHandle<void>> deleteMultiSelection() override { return {}; }
    bool togglePinForSelectedItem() override { return true; }
    // Writes the clip's id, which lets a test tell which row was pasted: with r0 highlighted,
    // Return gives "paste r0".
    void pasteItem(const VelmoraItem& item) override { calls.push_back("paste " + item.id); }
    bool pasteUnpinnedItem(int) override { return true; }
    void rehideRevealedSecretsOnSelectionChange(const std::optional<std::string>&) override {}
    void hideAllRevealedSecrets() override {}
    void hideRevealedSecretsNotShown(const std::unordered_set<std::string>&, const std::optional<std::string>&) override {}
    void dismissConfirmation() override {}
    void refreshRevealTimeout() override {}
    void forgetDetailFileTargets() override {}
    bool stopStreamingDraft() override { return false; }
    void closeOrphanedInlineEdit() override {}
    void requestSearchFocus() override {}

    // Reports that no inline edit is running and refuses to begin one, so an edit never competes
    // with the list for a key.
    class IdleEditing : public PopupInlineEditing {
    public:
        bool isEditingInline() const override { return false; }
        std::optional<std::string> inlineEditItemID() const override { return std::nullopt; }
        bool inlineEditIsNewSnippet() const override { return false; }
        bool keepEditingNewSnippetDraft() override { return false; }
        bool editSelectedItem() override { return false; }
        bool renameSelectedItem() override { return false; }
        void cancelInlineEdit() override {}
        void reassessInlineEditSecrecy() override {}
        void popupWillShow() override {}
    };
    // Declines the paste stack chord and ignores the confirmations, which keeps stacking out of
    // the recorded steps.
    class IdleStacking : public PopupPasteStacking {
    public:
        void submitShiftReturn() override {}
        bool handlePasteStackChord() override { return false; }
        void confirmPasteStackAppend(std::optional<long long>, std::optional<std::string>) override {}
        void confirmPasteStackEmpty() override {}
        void confirmPasteStackRefusedSecret(bool) override {}
        void confirmPasteStackEntryMissing() override {}
    };
    // Has no draft to stop and refuses to switch tone or retry, so AI writing changes nothing in
    // these tests.
    class IdleWriting : public PopupAIWriting {
    public:
        void stopStreamingDraft() override {}
        void reconcileAIWritingSources() override {}
        bool switchTone(OnDeviceAIPromptCatalog::Tone) override { return false; }
        bool retry() override { return false; }
    };

    // The four flags are the script. Tests write them directly, and the ports and the auto-paste
    // seam read them at the moment they are asked.
    bool panelOpen = false;
    bool pickerShown = false;
    bool renaming = false;
    bool autoPaste = false;
    // Mutable because the const actionPanel() refreshes it on each call.
    mutable std::optional<PopupActionPanelState> panel;
    // Shared by the roles in order of arrival. Starting a pane while the screen is watched can add
    // an entry, so a test that compares the whole list clears it first where that matters.
    std::vector<std::string> calls;
};

// A list pane on its own: no popup model around it, only its ports.
class ListPaneTests : public LoadingFixture {
protected:
    // The pane goes first, and the work it left queued runs while the ports, seams and timing
    // still exist. Members are destroyed only after this body ends, so that work cannot touch a
    // destroyed port.
    ~ListPaneTests() override {
        list.reset();
        runAll();
    }

    // Called from the initializer of the seams member, so it may store this but must not rely on
    // members declared after seams.
    PopupSeams scriptedSeams() {
        PopupSeams made;
        made.announce = [](const std::string&) {};
        // Reads the flag when called instead of copying it now. A test can change autoPaste after
        // start() and see whether the pane asks again.
        made.canAutoPaste = [this] { return ports.autoPaste; };
        made.inlineEditing = std::make_shared<ScriptedListPorts::IdleEditing>();
        made.pasteStacking = std::make_shared<ScriptedListPorts::IdleStacking>();
        made.aiWriting = std::make_shared<ScriptedListPorts::IdleWriting>();
        return made;
    }

    // Replaces any earlier pane, so one test may call it repeatedly. The clips get falling
    // timestamps: start(3) makes r0 at 100, r1 at 99 and r2 at 98, which puts the newest clip, r0,
    // at index 0.
    void start(int count) {
        std::vector<VelmoraItem> items;
        for (int i = 0; i < count; ++i) items.push_back(clip("r" + std::to_string(i), 100 - i));
        useHistory(make(false));
        manager->adoptLoadedItems(std::move(items));
        std::shared_ptr<PopupHistory> history = PopupHistoryAdapter::make(*parts);
        PopupListDependencies rows(main, clock, *history, center);
        rows.userDefaults = defaults.get();
        rows.maxVisibleItems = 200;
        PopupListPane::Dependencies dependencies(std::move(rows), history, timing, seams, shellRequests);
        // The pane gets the address of a fixture member. That member is declared before list and
        // so outlives it.
        dependencies.screenObserved = &screenObserved;
        // Releases the old connections while the pane that issued them still exists. That pane is
        // destroyed only when list is assigned the new one.
        roles.clear();
        list = std::make_unique<PopupListPane>(std::move(dependencies));
        // The casts choose the connect() overload, since ports derives from all four roles. Each
        // returned token has to be kept, because dropping it ends the connection.
        roles.push_back(list->connect(static_cast<PopupListPanel&>(ports)));
        roles.push_back(list->connect(static_cast<PopupListEdits&>(ports)));
        roles.push_back(list->connect(static_cast<PopupListClipActions&>(ports)));
        roles.push_back(list->connect(static_cast<PopupListDetailFiles&>(ports)));
        // Fills the rows from the adopted clips, and the queued work runs before a test reads or
        // sets the highlight.
        list->updateFilteredItems();
        runAll();
    }

    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    Published<bool> screenObserved{false};
    ScriptedListPorts ports;
    // Must stay below ports, whose flag the seams read, and above list, which is built from them.
    PopupSeams seams = scriptedSeams();
    std::vector<ObservationToken> roles;
    PopupHighlightTiming timing{std::make_shared<ExecutorPopupRunLoop>(main), clock};
    RecordingShellRequests shellRequests;
    // Declared last, so it would be destroyed before the members it was built from even without
    // the explicit reset.
    std::unique_ptr<PopupListPane> list;
};

// A key goes to the panel or picker when one is up, and to the list otherwise. The calls show who
// received it, and the highlight shows whether the list acted too: with the panel open, Up writes
// "panel -1" and leaves index 0 highlighted.
TEST_F(ListPaneTests, TheArrowsAndReturnGoToWhatLiesOverTheListFirst) {
    struct Case {
        const char* name;
        bool panelOpen;
        bool pickerShown;
        bool screenWatched;
        PopupKey key;
        std::vector<std::string> calls;
        int selectedAfter;
    };
    // The values after the name are panel open, picker shown, screen watched, key, expected calls
    // and the index afterwards. In the last case the picker flag is set but the watched screen
    // overrules it, so Down moves the highlight from 0 to 1.
    const std::vector<Case> cases = {
        {"nothing over the list: Down moves the highlight", false, false, false, PopupKey::downArrow, {}, 1},
        {"nothing over the list: Return pastes the highlighted clip", false, false, false, PopupKey::returnKey,
         {"paste r0"}, 0},
        {"the panel takes Down", true, false, false, PopupKey::downArrow, {"panel 1"}, 0},
        {"the panel takes Up", true, false, false, PopupKey::upArrow, {"panel -1"}, 0},
        {"the panel runs its action on Return", true, false, false, PopupKey::returnKey, {"run panel action"}, 0},
        {"the picker takes Down", false, true, false, PopupKey::downArrow, {"picker key"}, 0},
        {"the picker takes Return", false, true, false, PopupKey::returnKey, {"picker key"}, 0},
        {"a picker is not shown while the screen is watched: Down is the list's", false, true, true,
         PopupKey::downArrow, {}, 1},
    };
    // Set before start(), so each pane is built with hiding switched on. The watched case depends
    // on it.
    defaults->set(PopupListPane::hideClipsWhileScreenSharingKey, DefaultsValue(true));
    for (const Case& c : cases) {
        // The pane of the previous case still exists here and may react to the change by writing a
        // call. That is one reason the calls are cleared only after start().
        screenObserved.set(c.screenWatched);
        start(3);
        ASSERT_EQ(list->isBeingObserved().get(), c.screenWatched) << c.name;
        ports.calls.clear();
        ports.panelOpen = c.panelOpen;
        ports.pickerShown = c.pickerShown;
        // Gives every case the same starting row, so a final index of 1 can only mean that the
        // list moved by one.
        list->setSelectedIndex(0);
        // The press counts as handled whoever takes it: the list, the panel or the picker.
        EXPECT_TRUE(list->handleKeyPress(PopupKeyEvent::named(c.key))) << c.name;
        runAll();
        EXPECT_EQ(ports.calls, c.calls) << c.name;
        EXPECT_EQ(list->selection().selectedIndex(), c.selectedAfter) << c.name;
    }
}

// Only the change from unwatched to watched asks for something to be closed. The calls are never
// cleared here, so the single entry also shows that start() with an unwatched screen wrote
// nothing.
TEST_F(ListPaneTests, TheScreenWatchIsTheListsAndOnlyItsStartClosesWhatMayNotStayOpen) {
    defaults->set(PopupListPane::hideClipsWhileScreenSharingKey, DefaultsValue(true));
    start(2);
    EXPECT_FALSE(list->isBeingObserved().get());

    screenObserved.set(true);
    runAll();
    EXPECT_TRUE(list->isBeingObserved().get());
    EXPECT_EQ(ports.calls, (std::vector<std::string>{"screen watch began"}));

    // Sets true over true and then goes back to false. Either step would add a second entry if the
    // pane reacted to values instead of to the start of the watch.
    screenObserved.set(true);
    runAll();
    screenObserved.set(false);
    runAll();
    EXPECT_FALSE(list->isBeingObserved().get());
    EXPECT_EQ(ports.calls, (std::vector<std::string>{"screen watch began"})) << "a repeat or an end closes nothing";
}

// A showing must begin from a bare list: the panel, the picker and the rename are closed, the
// highlight returns to the top, and the paste setting is asked for again. Hiding asks for the
// setting too but closes nothing.
TEST_F(ListPaneTests, AShowingClosesWhatLayOverTheListAndRereadsWhetherReturnPastes) {
    start(3);
    ports.panelOpen = true;
    ports.pickerShown = true;
    ports.renaming = true;
    // Changed after start(), so pressPastes() can be true only if the pane asks again when the
    // popup shows.
    ports.autoPaste = true;
    // Moves the highlight away from the top, so the later index of 0 proves a reset.
    list->setSelectedIndex(2);

    list->handlePopupWillShow(PopupShowing{});
    runAll();
    // The order matters: the panel closes before the rename ends. The picker closes as well but
    // leaves no call, so its flag is checked separately.
    EXPECT_EQ(ports.calls, (std::vector<std::string>{"close panel", "end rename"}));
    EXPECT_FALSE(ports.pickerShown);
    EXPECT_TRUE(list->pressPastes().get());
    EXPECT_EQ(list->popupOpenScrollRevision(), 1);
    EXPECT_EQ(list->selection().selectedIndex(), 0) << "the showing highlights the clip copied last";

    // Cleared so that the next check covers the hiding alone. With autoPaste switched off,
    // pressPastes() must turn false directly after the notification, before any queued work runs.
    ports.calls.clear();
    ports.autoPaste = false;
    list->handlePopupHideNotification();
    EXPECT_TRUE(ports.calls.empty());
    EXPECT_FALSE(list->pressPastes().get());
    EXPECT_EQ(list->popupHideScrollRevision(), 1);
}

// A role whose token is gone reads as absent: the pane keeps working as a plain list, and logs a
// paste it cannot deliver once, however often Return is pressed.
TEST_F(ListPaneTests, ARoleNoPartConnectedReadsAsAbsentAndIsSaidOnce) {
    start(3);
    std::vector<std::string> logged;
    // The sink holds a reference to the local logged, so the earlier sink has to be restored
    // before this test ends. The checks here are EXPECTs, which carry on after a failure, so the
    // restoring lines are still reached.
    Logger::Sink previous = Logger::setSink(
        [&logged](LogLevel, const std::string&, const std::string&, const std::string& message) {
            logged.push_back(message);
        });
    // The fixture keeps all but faults out of the log.
    Logger::setMinimumLevel(LogLevel::error);
    // Drops the four connections while the pane lives on. The flags set next would send Down to
    // the panel if the pane still asked the ports.
    roles.clear();
    ports.panelOpen = true;
    ports.renaming = true;
    list->setSelectedIndex(0);

    EXPECT_TRUE(list->handleKeyPress(PopupKeyEvent::named(PopupKey::downArrow)));
    EXPECT_EQ(list->selection().selectedIndex(), 1) << "no panel and no rename lie over the list: Down is the list's";
    // Return is pressed twice on purpose, since a single press could not show that the message is
    // held back the second time.
    EXPECT_TRUE(list->handleKeyPress(PopupKeyEvent::named(PopupKey::returnKey)));
    EXPECT_TRUE(list->handleKeyPress(PopupKeyEvent::named(PopupKey::returnKey)));
    runAll();
    EXPECT_TRUE(ports.calls.empty()) << "nothing reached the parts that went";
    // Counts by a piece of the text, so other lines in the log and words around the message do not
    // disturb the count.
    const auto said = std::count_if(logged.begin(), logged.end(), [](const std::string& line) {
        return line.find("The list reached the item actions before any part connected it") != std::string::npos;
    });
    EXPECT_EQ(said, 1) << "a paste with no item actions is said once";

    // Only the panel role returns. Since panelOpen is still true, the same key that moved the
    // highlight before now reaches the panel, even with renaming set.
    roles.push_back(list->connect(static_cast<PopupListPanel&>(ports)));
    EXPECT_TRUE(list->handleKeyPress(PopupKeyEvent::named(PopupKey::downArrow)));
    EXPECT_EQ(ports.calls, (std::vector<std::string>{"panel 1"})) << "once connected, the panel takes Down";
    // Puts back the level and the sink, which are shared beyond this test.
    Logger::setMinimumLevel(LogLevel::fault);
    Logger::setSink(std::move(previous));
}

} // namespace
} // namespace velmora::testing
