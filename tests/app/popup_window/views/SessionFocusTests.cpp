#include "PopupWindowViewsSupport.hpp"

#include "app/popup/PopupDetailEdits.hpp"
#include "tests/app/popup/PopupFixture.hpp"
#include "tests/app/popup/ViewModelArrangement.hpp"
#include "app/popup/PopupPanes.hpp"

namespace velmora::testing {
namespace {

// The panel's keyboard-session entry over a real view model: it raises the search field's focus
// request, and a rename or an inline edit keeps the keyboard where it is.
class PanelSessionFocusTest : public PopupFixture {
protected:
    void SetUp() override {
        ensureTestApplication();
        makeModel();
        panes = std::make_unique<PopupPanes>(popupPanesOf(*model));
        panel = std::make_unique<ClipboardPopupPanel>(main);
        panel->setReturnKeyboardHome([this] { ++homes; });
        panel->show();
        // An empty panel has no keyboard holder: showing it sends the keyboard home once.
        EXPECT_TRUE(pumpQtEventsUntil([&] { return homes == 1; }));
        homes = 0;
    }
    void TearDown() override {
        panel.reset();
        panes.reset();
    }

    std::unique_ptr<PopupPanes> panes;
    std::unique_ptr<ClipboardPopupPanel> panel;
    int homes = 0;
};

TEST_F(PanelSessionFocusTest, OpeningASessionSendsTheKeyboardHomeAndRaisesTheFocusRequest) {
    const int before = model->detailEdits().rename().get().searchFocusRequest;
    panel->focusSearchFieldOnKeyboardSessionOpen(panes.get(), false);
    EXPECT_EQ(homes, 1);
    EXPECT_EQ(model->detailEdits().rename().get().searchFocusRequest, before + 1);
    EXPECT_TRUE(panel->isSearchFieldSessionHoldActive());
    panel->focusSearchFieldOnKeyboardSessionOpen(panes.get(), true);
    EXPECT_EQ(homes, 2);
    EXPECT_EQ(model->detailEdits().rename().get().searchFocusRequest, before + 2);
}

TEST_F(PanelSessionFocusTest, ARenameOrAnInlineEditKeepsTheKeyboardAndStartsNoHold) {
    auto renaming = model->detailEdits().rename().get();
    renaming.itemID = "clip-1";
    ClipboardPopupViewModelArrangement::renaming(*model, renaming);
    panel->focusSearchFieldOnKeyboardSessionOpen(panes.get(), false);
    renaming.itemID.reset();
    ClipboardPopupViewModelArrangement::renaming(*model, renaming);
    editing->editing = true;
    panel->focusSearchFieldOnKeyboardSessionOpen(panes.get(), false);
    EXPECT_EQ(homes, 0);
    EXPECT_EQ(model->detailEdits().rename().get().searchFocusRequest, renaming.searchFocusRequest);
    EXPECT_FALSE(panel->isSearchFieldSessionHoldActive());
}

} // namespace
} // namespace velmora::testing
