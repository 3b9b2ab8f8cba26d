#include "app/popup/PopupDetailPane.hpp"
#include "tests/app/design/views/DesignViewsSupport.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"
#include "tests/app/popup_root/RootFixture.hpp"

#include "app/model/ClipboardMetadata.hpp"
#include "app/popup/detail/DetailPreviewPanel.hpp"
#include "app/popup/root/PopupRootModel.hpp"
#include "app/popup/views/ClipboardPopupPanel.hpp"
#include "app/popup/views/DetailActionButton.hpp"
#include "app/popup/views/DetailPreviewPanelView.hpp"
#include "app/popup/views/PaneScreenObscuredNotice.hpp"
#include "app/popup/views/PaneSelectableText.hpp"
#include "app/popup/views/VelmoraClipboardPopup.hpp"
#include "app/popup/PopupPanes.hpp"

#include <QCoreApplication>
#include <QToolButton>

namespace velmora::testing {
namespace {

using T = ClipboardContentType;

class DetailPaneViewTest : public DesignViewTest {
protected:
    static DetailPreviewPanel panelFor(VelmoraItem item) {
        DetailPreviewPanel panel;
        panel.item = std::move(item);
        panel.onClose = [] {};
        panel.onEdit = [] {};
        panel.onEditNote = [] {};
        return panel;
    }
    static VelmoraItem richClip() {
        VelmoraItem item = pinnedClip("rich", 1.0e9, 1.0e9);
        item.title = "Release checklist";
        item.note = "Send to the team before Friday";
        item.content = "Tag the build\nWrite the notes\nTell the team";
        item.contentRuleCategory = "Work";
        item.metadata = ClipboardMetadata("rich", "public.utf8-plain-text", Date(1.0e9), 44, "sum", 0, std::nullopt,
                                          std::string("Text Editor"), std::string("org.gnome.TextEditor"),
                                          std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        return item;
    }

    DetailPreviewPanelView& show(const DetailPreviewPanel& panel) {
        view = std::make_unique<DetailPreviewPanelView>(DetailPaneServices{});
        view->present(panel);
        view->resize(DetailPreviewPanelView::paneWidth, 560);
        view->show();
        // Showing polishes the widgets, which asks for one more layout pass.
        for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
        return *view;
    }

    void picture(const DetailPreviewPanel& panel, const QString& name) {
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            useScheme(scheme);
            show(panel);
            expectNothingClipped(*view);
            keepPicture(*view, name + (scheme == ColorScheme::dark ? "-dark" : "-light"));
        }
    }

    std::unique_ptr<DetailPreviewPanelView> view;
};

TEST_F(DetailPaneViewTest, FullPaneShowsHeadingNoteAndInformation) {
    DetailPreviewPanel panel = panelFor(richClip());
    panel.searchScore = 0.876f;
    panel.originDeviceLabel = "This computer";
    panel.syncIssueCaption = "Too large to sync";
    picture(panel, "detail-full");
    EXPECT_TRUE(view->editButton()->isVisible());
    EXPECT_EQ(view->closeButton()->objectName(), "velmora-popup.detail-panel.close");
    EXPECT_EQ(view->closeButton()->toolTip(), QString::fromUtf8("Close Info (\u2190 or Esc)"));
    EXPECT_TRUE(view->noteSection()->isVisible());
    EXPECT_EQ(view->headerRow()->accessibleName(), "Detail preview for Release checklist");
    auto* copiedOn = view->findChild<QWidget*>("detail-panel.copied-on");
    ASSERT_NE(copiedOn, nullptr);
    EXPECT_EQ(copiedOn->accessibleName(), "Copied on, This computer");
    EXPECT_TRUE(view->findChild<QWidget*>("detail-panel.information-heading")->isVisible());
}

TEST_F(DetailPaneViewTest, PlainClipHasNoNoteAndNoInformation) {
    picture(panelFor(clip("plain", 1.0e9)), "detail-plain");
    EXPECT_FALSE(view->noteSection()->isVisible());
    EXPECT_FALSE(view->findChild<QWidget*>("detail-panel.information-heading")->isVisible());
}

TEST_F(DetailPaneViewTest, ALongClipShowsItsBeginningAndAnOverlongLineEndsInAnEllipsis) {
    VelmoraItem item = clip("long", 1.0e9);
    std::string key = "-----BEGIN KEY BLOB-----\n";
    while (key.size() < 200'000) key += "QmFzZTY0IGJsb2Igb2YgYSBjb3BpZWQga2V5IHdpdGhvdXQgYSBicmVhaw";
    item.content = key + "\n-----END KEY BLOB-----\n";
    show(panelFor(item));
    auto* text = view->findChild<PaneSelectableText*>();
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(waitUntil([&] { return text->toPlainText().contains(QStringLiteral("END KEY BLOB")); }, 5000));
    const QStringList lines = text->toPlainText().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("-----BEGIN KEY BLOB-----"));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\u2026")));
    EXPECT_LE(lines[1].size(), static_cast<qsizetype>(PaneSelectableText::longTextLineBytes) + 1);
    picture(panelFor(item), "detail-long-line");
}

TEST_F(DetailPaneViewTest, SecretMaskedRevealedAndObserved) {
    VelmoraItem secret = clip("secret", 1.0e9);
    secret.content = "deploy token ghp_1234567890abcdefghijklmnopqrstuvwxYZ";
    int toggles = 0;
    DetailPreviewPanel masked = panelFor(secret);
    masked.isSecret = true;
    masked.isRedacted = true;
    masked.onEdit = nullptr;
    masked.onEditNote = nullptr;
    masked.onToggleReveal = [&] { ++toggles; };
    picture(masked, "detail-secret-masked");
    EXPECT_TRUE(view->maskedView()->isVisible());
    EXPECT_TRUE(view->maskedRevealButton()->isVisible());
    EXPECT_FALSE(view->hideValueButton()->isVisible());
    EXPECT_FALSE(view->editButton()->isVisible());
    view->maskedRevealButton()->click();
    EXPECT_EQ(toggles, 1);
    for (QLabel* label : view->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains("ghp_1234567890")) << label->text().toStdString();
    }

    DetailPreviewPanel revealed = masked;
    revealed.isRedacted = false;
    picture(revealed, "detail-secret-revealed");
    EXPECT_FALSE(view->maskedView()->isVisible());
    EXPECT_TRUE(view->hideValueButton()->isVisible());

    DetailPreviewPanel observed = panelFor(richClip());
    observed.isScreenObscured = true;
    observed.isRedacted = true;
    observed.onEdit = nullptr;
    observed.onEditNote = nullptr;
    picture(observed, "detail-observed");
    EXPECT_TRUE(view->obscuredNotice()->isVisible());
    EXPECT_FALSE(view->maskedView()->isVisible());
    EXPECT_FALSE(view->noteSection()->isVisible());
    EXPECT_EQ(view->findChild<QWidget*>("detail-panel.category")->accessibleName(), "Category, Custom category");
}

TEST_F(DetailPaneViewTest, TheKeyboardStaysOnTheRevealToggleAsItTurnsIntoHideValueAndBack) {
    VelmoraItem secret = clip("secret", 1.0e9);
    secret.content = "deploy token ghp_1234567890abcdefghijklmnopqrstuvwxYZ";
    DetailPreviewPanel masked = panelFor(secret);
    masked.isSecret = true;
    masked.isRedacted = true;
    masked.onToggleReveal = [] {};
    DetailPreviewPanel revealed = masked;
    revealed.isRedacted = false;
    show(masked);
    view->activateWindow();
    view->maskedRevealButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return view->maskedRevealButton()->hasFocus(); }, 5000));

    view->present(revealed);
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->hideValueButton()->isVisible());
    EXPECT_TRUE(view->hideValueButton()->hasFocus())
        << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");

    view->present(masked);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->maskedRevealButton()->hasFocus())
        << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
}

TEST_F(DetailPaneViewTest, LinkAndImageClips) {
    VelmoraItem link = clip("link", 1.0e9);
    link.contentTypes = {T::url};
    link.preview.type = T::url;
    link.content = "https://example.com/articles/clipboard";
    picture(panelFor(link), "detail-link");
    VelmoraItem image = clip("image", 1.0e9, 48213);
    image.contentTypes = {T::image};
    image.preview.type = T::image;
    picture(panelFor(image), "detail-image");
    // An image has a size and a hash, but no word or line counts.
    QStringList spoken;
    for (QWidget* child : view->metadataBlock()->findChildren<QWidget*>()) {
        if (child->isVisible() && !child->accessibleName().isEmpty()) spoken << child->accessibleName();
    }
    EXPECT_TRUE(spoken.filter(QStringLiteral("Size, ")).size() == 1) << spoken.join("|").toStdString();
    EXPECT_TRUE(spoken.filter(QStringLiteral("Words, ")).isEmpty()) << spoken.join("|").toStdString();
}

TEST_F(DetailPaneViewTest, EscapeCancelsAnOpenEditBeforeClosing) {
    int closes = 0;
    int cancels = 0;
    DetailPreviewPanel panel = panelFor(richClip());
    panel.onClose = [&] { ++closes; };
    show(panel);
    view->performEscape();
    EXPECT_EQ(closes, 1);
    panel.inlineEdit = PopupInlineEdit{};
    panel.editActions = PaneEditActions{};
    panel.editActions->onCancel = [&] { ++cancels; };
    view->present(panel);
    view->performEscape();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(view->closeButton()->isVisible());
}

class DetailPaneInPopupTest : public RootFixture {
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            runAll();
            QCoreApplication::processEvents();
        }
    }
    // The popup over the adopted clips, on screen at its closed size.
    VelmoraClipboardPopup* showPopup(ClipboardPopupPanel& panel) {
        makeModel();
        buildRoot();
        auto* view = new VelmoraClipboardPopup(popupPanesOf(*model), std::move(root), main, *defaults, &panel);
        panel.setContentWidget(view);
        panel.resize(360, 594);
        panel.show();
        settle();
        return view;
    }
};

TEST_F(DetailPaneInPopupTest, ShowInfoOpensThePaneAndWidensThePanel) {
    adopt({clip("a", 100), clip("b", 90)});
    ClipboardPopupPanel panel(main);
    auto* view = showPopup(panel);
    EXPECT_EQ(view->detailPane(), nullptr) << "the pane is built when it first shows";
    const int closedMinimum = panel.minimumWidth();
    model->detailPane().showInfoRequests().announce();
    settle();
    EXPECT_TRUE(view->detailPane()->isVisible());
    EXPECT_TRUE(panel.isDetailVisible());
    EXPECT_GT(panel.minimumWidth(), closedMinimum);
    ASSERT_NE(view->detailPane()->panel(), nullptr);
    // The pane fades in over a fifth of a second.
    waitUntil([] { return false; }, 400);
    keepPicture(panel, "detail-in-popup-light");
    useScheme(ColorScheme::dark);
    settle();
    keepPicture(panel, "detail-in-popup-dark");
    useScheme(ColorScheme::light);
    settle();
    view->detailPane()->closeButton()->click();
    settle();
    EXPECT_FALSE(view->detailPane()->isVisible());
    EXPECT_FALSE(panel.isDetailVisible());
    EXPECT_EQ(panel.minimumWidth(), closedMinimum);

    DetailPreviewPanelView* built = view->detailPane();
    model->detailPane().showInfoRequests().announce();
    settle();
    EXPECT_TRUE(view->detailPane()->isVisible());
    EXPECT_EQ(view->detailPane(), built) << "the pane opened again is the one built the first time";
}

TEST_F(DetailPaneInPopupTest, TabReachesThePanesOpenLinkButton) {
    VelmoraItem link = clip("link", 100);
    link.content = "https://example.com/notes";
    link.contentTypes = {ClipboardContentType::url};
    adopt({link});
    ClipboardPopupPanel panel(main);
    auto* view = showPopup(panel);
    model->detailPane().showInfoRequests().announce();
    settle();
    ASSERT_TRUE(view->detailPane()->isVisible());
    auto& rootModel = view->rootModel();
    ASSERT_TRUE(rootModel.presentFocusTargets().contains(PopupFocusOrder::Target::detailOpenURL));
    for (int step = 0; step < 30 && rootModel.focusTarget() != PopupFocusOrder::Target::detailOpenURL; ++step) {
        rootModel.advanceFocus(PopupFocusOrder::Direction::forward);
        settle();
    }
    ASSERT_EQ(rootModel.focusTarget(), PopupFocusOrder::Target::detailOpenURL);
    auto* button = view->detailPane()->findChild<QWidget*>(QStringLiteral("detail-panel.open-url"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->hasFocus());
}

} // namespace
} // namespace velmora::testing
