#include "app/design/views/DesignViewsSupport.hpp"

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/model/classification/PopupFilterCategory.hpp"
#include "app/popup/PopupActionConfirmation.hpp"
#include "app/popup/views/ClipboardPopupFooter.hpp"
#include "app/popup/views/ClipboardSearchBar.hpp"
#include "app/popup/views/KeyboardShortcutHint.hpp"
#include "app/history/ClipboardCopyBack.hpp"
#include "app/popup/views/PopupBannerFrame.hpp"
#include "app/popup/views/PopupEmptyStateView.hpp"
#include "tests/support/RecordingShellRequests.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <QAbstractButton>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

namespace velmora::testing {
namespace {

constexpr int popupWidth = 360;
using Banner = PopupFocusOrder::TopBanner;

// Holds the details that some banners put into their texts. Which banner would win is not decided
// here: the caller asks for the content of each banner by name.
PopupBannerInputs everyBannerShown() {
    PopupBannerInputs in;
    in.scheduledAccountDeletionDate = Date(820000000);
    in.pasteboardDeniedEmptyState = PasteboardAccessPolicy::emptyState(PasteboardAccessBehaviorSnapshot::alwaysDeny);
    in.pasteboardDeniedPlacement = PasteboardDeniedPlacement::banner;
    // Both dates are fixed numbers, so the test does not pass the current time into the title.
    in.pausedTitle = PopupBannerModel::pausedTitle(true, Date(1600), Date(1000));
    in.copyFailureShown = CopyFailure::historyWriteFailed;
    // 1900LL << 20 is 1900 MiB in bytes, 1,992,294,400, which is a little under 2048 MiB.
    in.historyLimitNotice = ClipboardHistoryPolicy::HistoryLimitNotice::nearingStorageLimit(1900LL << 20, 2048);
    in.pendingUpdateVersion = "2.1";
    return in;
}

// The order is part of the contract, since tests pick entries by position: 1 is the key banner, 4
// the stall, 11 the update, and back() the confirmation. There are twelve banners plus two extra
// entries, fourteen in all. New entries must not shift these places.
std::vector<std::pair<std::string, PopupBannerContent>> everyBannerContent(const PopupBannerActions& actions) {
    std::vector<std::pair<std::string, PopupBannerContent>> all;
    const auto in = everyBannerShown();
    const Banner banners[] = {Banner::screenShareRedaction, Banner::encryptionKeyUnavailable,
                              Banner::scheduledDeletion,    Banner::pasteboardDenied,
                              Banner::captureStall,         Banner::captureDropping,
                              Banner::savingOff,            Banner::copyFailure,
                              Banner::syncUpgradeRequired,  Banner::accessibility,
                              Banner::historyLimit,         Banner::updateAvailable};
    for (auto banner : banners) {
        auto content = PopupBannerModel::content(banner, in, actions);
        all.emplace_back(content.identifier, content);
    }
    // Copies too fast whose flood pushed out clips kept before it: the banner's longest sentence.
    auto flooded = in;
    flooded.copyFailureShown = CopyFailure::rateLimited;
    flooded.clipsPushedOutByAFlood = ClipsPushedOutByAFlood{12};
    // This is the copy-failure banner a second time, with other inputs, so it gets a name of its
    // own beside the first.
    all.emplace_back("copy-not-saved-by-a-flood", PopupBannerModel::content(Banner::copyFailure, flooded, actions));
    all.emplace_back("confirmation", PopupBannerModel::actionConfirmation(PopupActionConfirmation{
                                         "Copied", "a long preview of the copied clip that cannot fit on one line "
                                                   "of the popup at its default width",
                                         "doc.on.doc", false}));
    return all;
}

// A column of widgets at the popup's width, laid out as the popup would.
class PopupColumn : public QWidget {
public:
    PopupColumn() {
        setAutoFillBackground(true);
        column = new QVBoxLayout(this);
        // Without margins a child gets the full 360 pixels, the width the fitting checks are
        // about.
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
    }
    // Shown first, so that fonts and styles are settled before the height is measured.
    void settle(int height = 0) {
        // The height of 100 only serves to get the window shown. The final one is asked of the
        // layout for a width of 360, because wrapped text grows taller as it gets narrower. A
        // height above zero passed by the caller is used instead.
        resize(popupWidth, 100);
        show();
        waitUntil([this] { return isVisible(); });
        QApplication::processEvents();
        resize(popupWidth, height > 0 ? height : column->totalHeightForWidth(popupWidth));
        // Lets the second resize reach the children, so that callers measure the final geometry.
        QApplication::processEvents();
    }
    // Owned by the widget through Qt's parent link, so it is never deleted here.
    QVBoxLayout* column;
};

// Runs each test once per scheme. The scheme is applied in SetUp, before the test body builds its
// first widget.
class PopupChromeViewTest : public DesignViewTest,
                            public ::testing::WithParamInterface<ColorScheme> {
protected:
    void SetUp() override { useScheme(GetParam()); }
    // Becomes part of the picture names, which keeps the light and the dark run from using the
    // same name.
    std::string schemeName() const { return GetParam() == ColorScheme::dark ? "dark" : "light"; }
};

TEST_P(PopupChromeViewTest, EveryBannerFitsThePopupWidthAndRunsItsButton) {
    // Declared before the windows, so it outlives the frames, whose button callbacks write to it
    // by reference.
    std::vector<std::string> ran;
    PopupBannerActions actions;
    actions.retryEncryptionKey = [&] { ran.push_back("retry"); };
    actions.restartCapture = [&] { ran.push_back("restart"); };
    actions.installPendingUpdate = [&] { ran.push_back("update"); };
    // Two windows, so that each stays shorter than the screen.
    PopupColumn windows[2];
    std::vector<PopupBannerFrame*> frames;
    const auto contents = everyBannerContent(actions);
    for (std::size_t i = 0; i < contents.size(); ++i) {
        // Entries 0 to 6 go into the first window and 7 to 13 into the second.
        auto& window = windows[i < 7 ? 0 : 1];
        // The window is the parent and deletes the frame. The pointers kept in frames are valid
        // only while both windows live.
        auto* frame = new PopupBannerFrame(&window);
        frame->apply(contents[i].second);
        window.column->addWidget(frame);
        frames.push_back(frame);
    }
    for (int part = 0; part < 2; ++part) {
        windows[part].settle();
        expectNothingClipped(windows[part]);
        keepPicture(windows[part],
                    QString::fromStdString("popup-banners-" + std::to_string(part + 1) + "-" + schemeName()));
    }
    const auto& window = windows[0];

    for (auto* frame : frames) {
        const auto& content = frame->content();
        SCOPED_TRACE(content.title);
        // isVisibleTo asks whether the button would show inside its strip, so the answer does not
        // depend on the state of the window around it.
        EXPECT_EQ(frame->actionButton()->isVisibleTo(frame), content.button.has_value());
        const bool increased = false;
        // A neutral strip is tinted with the text colour, which may itself be translucent, so both
        // alphas are multiplied: an opacity of 0.1 on a text alpha of 0.5 would give 0.05. Other
        // backgrounds use the model's opacity as it is. The tolerance takes up rounding in the
        // colour.
        EXPECT_NEAR(frame->backgroundColor().alphaF(),
                    PopupBannerModel::backgroundOpacity(content.background, increased) *
                        (content.background == PopupBannerContent::Background::neutral
                             ? window.palette().color(QPalette::WindowText).alphaF()
                             : 1.0),
                    0.01);
        // The button stays inside the strip at the popup's width.
        if (content.button) {
            // QRect::right() is the last column inside the rectangle, left + width - 1. In a strip
            // 360 wide the button may reach column 344, which leaves at least 15 columns free
            // beside it.
            EXPECT_LE(frame->actionButton()->geometry().right(), frame->width() - 16);
        }
    }
    // Only the buttons whose callbacks were set above are clicked. The order of the clicks is the
    // order expected in ran.
    frames[1]->actionButton()->click(); // the key banner
    frames[4]->actionButton()->click(); // the stall banner
    frames[11]->actionButton()->click(); // the update banner
    EXPECT_EQ(ran, (std::vector<std::string>{"retry", "restart", "update"}));
    // The update banner has its name on the button, the key banner on the strip itself. Code that
    // looks a widget up by name depends on this difference.
    EXPECT_EQ(frames[11]->actionButton()->objectName(), "velmora-popup.update-available-banner");
    EXPECT_EQ(frames[1]->objectName(), "velmora-popup.encryption-key-banner");
}

TEST_P(PopupChromeViewTest, ConfirmationStripCutsItsTextButKeepsTheWholeInItsLabel) {
    PopupColumn window;
    auto* frame = new PopupBannerFrame(&window);
    // Copied by value, because the vector is a temporary that is gone at the end of this
    // statement.
    const auto content = everyBannerContent({}).back().second;
    frame->apply(content);
    window.column->addWidget(frame);
    window.settle();
    const auto labels = frame->findChildren<QLabel*>();
    bool sawElided = false;
    for (auto* label : labels) {
        if (!label->isVisibleTo(frame) || label->text().isEmpty()) continue;
        // Compares the text the label really holds with its width. A long text passes only if it
        // was shortened before it was set, and the ellipsis looked for below shows that this
        // happened.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        if (label->text().endsWith(QChar(0x2026))) sawElided = true;
    }
    EXPECT_TRUE(sawElided);
    // What the eye loses to the ellipsis is still read out in full. The model has to supply a
    // containerLabel for a confirmation, since it is dereferenced here unchecked.
    EXPECT_EQ(frame->accessibleName().toStdString(), *content.containerLabel);
}

TEST_P(PopupChromeViewTest, AConfirmationWithoutAPreviewWrapsAndShowsItsWholeMessage) {
    PopupColumn window;
    auto* frame = new PopupBannerFrame(&window);
    // With no preview to cut, the strip has to show the whole reason, even when that takes several
    // lines.
    const std::string message = std::string("Nothing was copied: ") + ClipboardCopyBack::payloadMissingReason;
    frame->apply(PopupBannerModel::actionConfirmation({message, "", "xmark.circle.fill", false}));
    window.column->addWidget(frame);
    window.settle();
    expectNothingClipped(window);
    keepPicture(window, QString::fromStdString("popup-confirmation-wrapped-" + schemeName()));
    std::vector<std::string> shown;
    for (auto* label : frame->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(frame) || label->text().isEmpty()) continue;
        shown.push_back(label->text().toStdString());
        EXPECT_TRUE(label->wordWrap());
        // A label taller than one line of its font has really wrapped. The wordWrap flag alone
        // would also be set on a text that fits on one line.
        EXPECT_GT(label->height(), label->fontMetrics().height()) << "more than one line at the popup's width";
    }
    // Comparing the whole list also rules out a second label with text, such as an empty preview
    // filled with something else.
    EXPECT_EQ(shown, std::vector<std::string>{message});
}

TEST_P(PopupChromeViewTest, EmptyStatesAreCentredAndOnlyTheDeniedOneHasAButton) {
    PopupEmptyStateInputs in{};
    in.categoryFilter = PopupFilterCategory::all;
    in.emptyFilterTitle = "No Images Items";
    in.emptyFilterMessage = "No clipboard items match this filter.";
    // Set for every variant, while only "denied" sets the placement. The record alone must not
    // bring up the button.
    in.pasteboardDeniedEmptyState = PasteboardAccessPolicy::emptyState(PasteboardAccessBehaviorSnapshot::alwaysDeny);
    struct Variant {
        std::string name;
        // Changes one field of a fresh copy of the shared inputs, so no variant sees what another
        // one set.
        std::function<void(PopupEmptyStateInputs&)> set;
        bool hasButton;
    };
    const std::vector<Variant> variants{
        {"plain", [](PopupEmptyStateInputs&) {}, false},
        {"search", [](PopupEmptyStateInputs& i) { i.searchText = "quarterly invoice"; }, false},
        {"filter", [](PopupEmptyStateInputs& i) { i.categoryFilter = PopupFilterCategory::images; }, false},
        {"denied", [](PopupEmptyStateInputs& i) { i.pasteboardDeniedPlacement = PasteboardDeniedPlacement::emptyState; },
         true},
    };
    for (const auto& variant : variants) {
        SCOPED_TRACE(variant.name);
        auto inputs = in;
        variant.set(inputs);
        // Counts anew for each variant, and is declared before the window so that it outlives the
        // view whose button may write to it.
        int opened = 0;
        PopupColumn window;
        auto* view = new PopupEmptyStateView(&window);
        view->apply(PopupEmptyState::choose(inputs, [&] { ++opened; }));
        window.column->addWidget(view);
        window.settle(320);
        expectNothingClipped(window);
        keepPicture(window, QString::fromStdString("popup-empty-" + variant.name + "-" + schemeName()));
        EXPECT_EQ(view->actionButton()->isVisibleTo(view), variant.hasButton);
        if (variant.hasButton) {
            view->actionButton()->click();
            EXPECT_EQ(opened, 1);
            EXPECT_EQ(view->actionButton()->objectName(), "velmora-popup.empty-state-action");
        }
        if (variant.name == "search") {
            EXPECT_EQ(view->titleText(), QString::fromUtf8("No Results for \u201Cquarterly invoice\u201D"));
        }
    }
}

TEST_P(PopupChromeViewTest, FooterDropsHintsAsItNarrowsAndAlwaysKeepsTheStatusCluster) {
    RecordingShellRequests requests;
    PopupColumn window;
    auto* footer = new ClipboardPopupFooter(requests, &window);
    window.column->addWidget(footer);
    using Kind = PopupFooterHints::Layout::Kind;
    std::vector<std::pair<Kind, int>> seen;
    // Narrows from 1000 to 120 in steps of 10 and records a row only when its kind or its spacing
    // changes. Both are compared because two candidates can be of the same kind and differ only in
    // the gap.
    for (int width = 1000; width >= 120; width -= 10) {
        window.resize(width, footer->sizeHint().height());
        window.show();
        // The footer picks its row in response to the new size, so pending events have to be
        // handled before currentLayout() is asked.
        QApplication::processEvents();
        const auto layout = footer->currentLayout();
        if (seen.empty() || seen.back().first != layout.kind || seen.back().second != layout.hintSpacing) {
            seen.emplace_back(layout.kind, layout.hintSpacing);
        }
        EXPECT_TRUE(footer->statusCluster()->isVisible()) << width;
        EXPECT_LE(footer->statusCluster()->geometry().right(), footer->width() - 16) << width;
        if (width == 700) keepPicture(window, QString::fromStdString("popup-footer-700-" + schemeName()));
        if (width == popupWidth) {
            // The button may have the focus once the window is shown. Clearing it keeps a focus
            // mark out of the check and the picture.
            footer->gearButton()->clearFocus();
            expectNothingClipped(window);
            keepPicture(window, QString::fromStdString("popup-footer-360-" + schemeName()));
        }
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), std::make_pair(Kind::full, 8));
    EXPECT_EQ(seen.back().first, Kind::clusterOnly);
    // Compares enumerators by their order, so Kind has to list its rows from the fullest to the
    // barest. A value smaller than the one before would mean that hints came back while the footer
    // was narrowing.
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].first, seen[i - 1].first);

    footer->gearButton()->click();
    // Comparing the whole vector also proves that one click makes exactly one request.
    EXPECT_EQ(requests.settingsTabs, std::vector{RequestedSettingsTab::lastShown}) << "the pane shown last";
    EXPECT_EQ(footer->gearButton()->minimumSizeHint(), QSize(28, 28));
}

TEST_P(PopupChromeViewTest, FooterShowsTheSelectionRowFromTwoClips) {
    RecordingShellRequests requests;
    PopupColumn window;
    auto* footer = new ClipboardPopupFooter(requests, &window);
    window.column->addWidget(footer);
    window.resize(popupWidth, footer->sizeHint().height());
    window.show();
    // One clip is the highest count that still shows the ordinary hints. The row changes only with
    // the larger count set below.
    footer->setSelectionCount(1);
    QApplication::processEvents();
    EXPECT_NE(footer->currentLayout().kind, PopupFooterHints::Layout::Kind::selection);
    footer->setSelectionCount(3);
    QApplication::processEvents();
    EXPECT_EQ(footer->currentLayout().kind, PopupFooterHints::Layout::Kind::selection);
    auto* count = footer->findChild<QLabel*>("velmora-popup.selection-count");
    // findChild returns null when no label has this name, so the test must stop here before the
    // pointer is used.
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), "3 selected");
    EXPECT_TRUE(count->isVisible());
    footer->gearButton()->clearFocus();
    expectNothingClipped(window);
    keepPicture(window, QString::fromStdString("popup-footer-selection-" + schemeName()));
    // Narrow: only the Actions hint stays beside the count.
    window.resize(250, footer->sizeHint().height());
    QApplication::processEvents();
    EXPECT_EQ(footer->currentLayout().allHints().size(), 1u);
}

TEST_P(PopupChromeViewTest, HintShowsItsWholeTextAndReadsAsOneSentence) {
    KeyboardShortcutHint hint(PopupFooterHints::pin());
    // No layout manages this hint, so it is given its preferred size by hand.
    hint.resize(hint.sizeHint());
    EXPECT_EQ(hint.accessibleName(), "Press Ctrl+P to pin/unpin");
    EXPECT_EQ(hint.toolTip(), hint.accessibleName());
    // A lower bound: the key chip, the gap and the full description in its own font must fit. Any
    // padding may come on top.
    EXPECT_GE(hint.sizeHint().width(), hint.chipRect().width() + KeyboardShortcutHint::spacing +
                                           QFontMetrics(DesignStyle::font(FontSpec::style(TextStyle::subheadline)))
                                               .horizontalAdvance("Pin/Unpin"));
    // A fixed policy keeps a layout from squeezing the hint below its text. Room is saved in the
    // footer by dropping whole hints.
    EXPECT_EQ(hint.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

TEST_P(PopupChromeViewTest, SearchBarHoldsTheFieldAndTogglesItsHelp) {
    // Declared before the window, so the store outlives the search bar that is handed a reference
    // to it.
    auto tips = UserDefaults::makeInMemory();
    PopupColumn window;
    auto* bar = new ClipboardSearchBar(*tips, &window);
    // Created without a parent. setSearchField makes the bar its parent, as checked below, and
    // from then on the bar deletes it.
    auto* field = new QLineEdit;
    field->setPlaceholderText(SearchOperatorHelp::searchPlaceholder);
    bar->setSearchField(field);
    window.column->addWidget(bar);
    window.column->addStretch();
    window.settle(bar->sizeHint().height());
    field->setFocus();
    QApplication::processEvents();
    expectNothingClipped(window);
    keepPicture(window, QString::fromStdString("popup-search-bar-" + schemeName()));
    EXPECT_EQ(field->parentWidget(), bar);
    EXPECT_LT(field->geometry().right(), bar->helpButton()->geometry().left());
    EXPECT_EQ(bar->helpButton()->size(), QSize(28, 28));

    bar->setToggleToken(1);
    // The popover may not exist before the first opening, so the pointer is tested on every round.
    // The wait ends the test on failure, because the lines below dereference it.
    ASSERT_TRUE(waitUntil([&] { return bar->helpPopover() && bar->helpPopover()->isVisible(); }));
    EXPECT_TRUE(bar->isHelpShowing());
    keepPicture(*bar->helpPopover(), QString::fromStdString("popup-search-help-" + schemeName()));
    EXPECT_TRUE(SearchFilterSyntaxTip::mayShow(*tips)); // the keyboard toggle leaves the tip alone
    bar->setToggleToken(2);
    EXPECT_TRUE(waitUntil([&] { return !bar->helpPopover()->isVisible(); }));
    EXPECT_FALSE(bar->isHelpShowing());

    // Unlike the toggle token, a press of the button also puts the tip away for good. The state is
    // checked straight after the click, without waiting for the popover to appear.
    bar->helpButton()->click();
    EXPECT_TRUE(bar->isHelpShowing());
    EXPECT_FALSE(SearchFilterSyntaxTip::mayShow(*tips));
    bar->helpPopover()->hide(); // a click elsewhere closes it
    // The popover was hidden directly, not through the bar. The bar has to notice this, or its
    // next toggle would close instead of open.
    EXPECT_FALSE(bar->isHelpShowing());
}

TEST_P(PopupChromeViewTest, TheSearchHelpOpensOnTheScreenWhereverThePopupIs) {
    struct Case {
        const char* name;
        int y; // the popup's top, from the screen's top
        bool below;
    };
    // At the very top there is no room above the popup, so the help must open below the button. At
    // 600 it is expected to start no lower than the button's top.
    const Case cases[] = {{"popup at the top of the screen", 0, true}, {"popup lower down", 600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tips = UserDefaults::makeInMemory();
        PopupColumn window;
        // Without a frame, as the popup is: it stands where it is put.
        window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        auto* bar = new ClipboardSearchBar(*tips, &window);
        bar->setSearchField(new QLineEdit);
        window.column->addWidget(bar);
        window.column->addStretch();
        window.settle(bar->sizeHint().height());
        // The area without panels and docks. On a desktop with several screens it need not begin
        // at 0,0, so its left and top are added to the position.
        const QRect area = window.screen()->availableGeometry();
        window.move(area.left() + 40, area.top() + c.y);
        // A window system may carry out a move later, so the test waits until the position has
        // really changed before it opens the help.
        ASSERT_TRUE(waitUntil([&] { return window.geometry().top() == area.top() + c.y; }));
        bar->helpButton()->click();
        ASSERT_TRUE(waitUntil([&] { return bar->helpPopover() && bar->helpPopover()->isVisible(); }));
        const QRect shown = bar->helpPopover()->frameGeometry();
        EXPECT_TRUE(area.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                          << shown.height();
        // The popover is a window of its own, so the button's top is converted to screen
        // coordinates before the two are compared.
        const int buttonTop = bar->helpButton()->mapToGlobal(QPoint(0, 0)).y();
        // One comparison serves both cases: the popover starts below the button's top exactly when
        // the case says so.
        EXPECT_EQ(shown.top() > buttonTop, c.below);
        bar->helpPopover()->hide();
    }
}

// The lambda gives the runs readable names, so a test ends in "/light" or "/dark" instead of "/0"
// or "/1". GoogleTest needs these names to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Schemes, PopupChromeViewTest, ::testing::Values(ColorScheme::light, ColorScheme::dark),
                         [](const auto& info) { return info.param == ColorScheme::dark ? "dark" : "light"; });

} // namespace
} // namespace velmora::testing
