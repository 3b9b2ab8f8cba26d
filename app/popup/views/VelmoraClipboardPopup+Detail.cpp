/*
 * Shows one of two panes beside the clip list, the preview of the selected item or the new-snippet
 * draft, with a divider and a fade-in. Installation makes only the divider, the fade state and the
 * subscriptions; the panes are built on a later event loop turn, once one is wanted. Changes in
 * the subscribed values lead to refreshDetailPane(), which compares what should show with
 * shownPane_ and swaps panes only when they differ. Paste services may arrive before or after the
 * panes exist, and both paths end in giveEditorsTheirPaste().
 */
#include "app/popup/views/VelmoraClipboardPopup.hpp"

#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemActions.hpp"

#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/detail/DetailPaneFadeIn.hpp"
#include "app/popup/detail/DetailPreviewPanel.hpp"
#include "app/popup/detail/PaneEditActions.hpp"
#include "app/popup/menus/PopupConstraintsPassMonitor.hpp"
#include "app/popup/root/PopupRootDetailPane.hpp"
#include "app/popup/root/PopupRootModel.hpp"
#include "app/popup/views/ClipboardPopupPanel.hpp"
#include "app/popup/views/DetailPreviewPanelView.hpp"
#include "app/popup/views/NewSnippetDraftPaneView.hpp"
#include "app/popup/views/PaneEditSectionView.hpp"
#include "app/popup/views/PaneEditorText.hpp"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

namespace velmora {

namespace {

constexpr double detailPaneWindowCornerRadius = 16;

// The upright hairline between the list column and the pane beside it.
class PopupColumnDivider final : public QWidget {
public:
    explicit PopupColumnDivider(QWidget* parent) : QWidget(parent) {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QColor ink = palette().color(QPalette::WindowText);
        ink.setAlphaF(0.12);
        QPainter(this).fillRect(rect(), ink);
    }
};

} // namespace

void VelmoraClipboardPopup::installDetailPane(Executor& main) {
    // The panes themselves wait until one is to show: most showings of the popup never open
    // either, and together they are nearly half of the popup's widgets.
    detailDivider_ = new PopupColumnDivider(this);
    layout()->addWidget(detailDivider_);
    // Also marks the installation as done: refreshDetailPane() does nothing while detailDivider_
    // is null.
    detailDivider_->hide();
    DetailPaneFadeIn::Hooks hooks;
    hooks.startMeasurement = [this] {
        // layoutPasses_ is tested when the hook runs, not when it is made, so it may be set or
        // cleared after this point.
        if (layoutPasses_) layoutPasses_->detailPaneShown();
    };
    hooks.reportOpened = [this] {
        if (layoutPasses_) layoutPasses_->reportDetailPaneOpened();
    };
    detailFadeIn_ = std::make_unique<DetailPaneFadeIn>(main, std::move(hooks));

    // What the pane shows besides the selection and the root's state.
    auto redraw = [this](const auto&) { refreshDetailPane(); };
    subscriptions_.push_back(panes_.edits.inlineEditor().openEdit.subscribe(main, redraw));
    subscriptions_.push_back(panes_.itemActions.revealedSecretItemIDs.subscribe(main, redraw));
    subscriptions_.push_back(panes_.list.syncIssuesGeneration().subscribe(main, redraw));
    subscriptions_.push_back(panes_.detail.cachedDetailFileTargets().subscribe(main, redraw));
    subscriptions_.push_back(panes_.list.search().searchResultsRevision.subscribe(main, redraw));
}

// Requests made before the timer fires collapse into one build. The refresh afterwards decides
// again from the current state, so if the draft or the selection has gone in the meantime, the
// panes are built but stay hidden. With `this` as the timer's context, nothing runs once the popup
// is destroyed.
void VelmoraClipboardPopup::buildDetailPanesSoon() {
    if (detailPanesQueued_) return;
    detailPanesQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        detailPanesQueued_ = false;
        if (detailPane_ == nullptr) buildDetailPanes();
        refreshDetailPane();
    });
}

void VelmoraClipboardPopup::buildDetailPanes() {
    // Services set before the build are picked up here; without them the pane starts with empty
    // ones and gets the real ones from setDetailPaneServices().
    detailPane_ = new DetailPreviewPanelView(detailServices_ ? *detailServices_ : DetailPaneServices{}, this);
    detailPane_->setTrailingCornerRadius(detailPaneWindowCornerRadius);
    snippetPane_ = new NewSnippetDraftPaneView(this);
    snippetPane_->setObjectName(QStringLiteral("velmora-popup.new-snippet-pane"));
    snippetPane_->setFixedWidth(DetailPreviewPanelView::paneWidth);
    giveEditorsTheirPaste();
    // The columns after the list keep their own widths: the window widens by the pane.
    for (QWidget* pane : {static_cast<QWidget*>(detailPane_), static_cast<QWidget*>(snippetPane_)}) {
        layout()->addWidget(pane);
        // Each pane owns one opacity effect for its whole life. It stays disabled outside a fade,
        // and refreshDetailPane() relies on finding it through graphicsEffect().
        auto* opacity = new QGraphicsOpacityEffect(pane);
        opacity->setOpacity(1.0);
        opacity->setEnabled(false);
        pane->setGraphicsEffect(opacity);
        pane->hide();
    }
}

void VelmoraClipboardPopup::setDetailPaneServices(DetailPaneServices services) {
    if (detailPane_ != nullptr) detailPane_->setServices(services);
    detailServices_ = std::make_unique<DetailPaneServices>(std::move(services));
    giveEditorsTheirPaste();
}

// Needs both panes and the services, in whichever order they come, so it is called after each of
// the two events and returns early until the last one has happened.
void VelmoraClipboardPopup::giveEditorsTheirPaste() {
    if (detailPane_ == nullptr || snippetPane_ == nullptr || detailServices_ == nullptr) return;
    detailPane_->editSection()->editor()->setFieldPaste(detailServices_->fieldPaste);
    snippetPane_->editSection()->editor()->setFieldPaste(detailServices_->fieldPaste);
}

void VelmoraClipboardPopup::refreshDetailPane() {
    if (detailDivider_ == nullptr) return;
    const auto draft = root_->detailPane().newSnippetDraft();
    // A draft takes precedence: while one exists the preview is not shown, even if the root has a
    // detail pane present.
    const bool detailShown = !draft && root_->detailPane().isDetailPanePresent();
    const bool snippetShown = draft.has_value();
    if ((detailShown || snippetShown) && detailPane_ == nullptr) {
        buildDetailPanesSoon();
        // Leaves shownPane_ and the divider as they are; the queued build calls this method again
        // and does the rest then.
        return;
    }
    if (snippetShown) {
        snippetPane_->present(*draft, PaneEditActions::make(*draft, panes_), panes_.list.isBeingObserved().get());
    }
    // Stays empty while a draft shows, or when the pane is present without an item, so the root is
    // told that no item is on display.
    std::optional<std::string> paneShows;
    if (detailShown) {
        if (const auto item = root_->detailPane().paneItem()) {
            detailPane_->present(DetailPreviewPanel::make(*item, panes_));
            paneShows = item->id;
        }
    }
    root_->detailPane().noteDetailPaneShows(paneShows);
    QWidget* shown = snippetShown ? static_cast<QWidget*>(snippetPane_)
                                  : (detailShown ? static_cast<QWidget*>(detailPane_) : nullptr);
    // A change of content within the same pane ends here: the new content was already presented
    // above, and neither the fade nor the visibility is touched. Everything below runs only on a
    // swap, an opening or a closing.
    if (shown == shownPane_) return;
    if (shownPane_ != nullptr) {
        shownPane_->hide();
        detailFadeIn_->disappeared();
        // A pane that comes back is a new pane: it fades in again.
        detailFadeIn_->reset();
        // Withdraws the pane's keyboard state, since a hidden preview can no longer hold it. Only
        // the preview pane reports it here, not the draft pane.
        if (shownPane_ == detailPane_) panes_.detail.paneTextKeyboardChanged(false);
    }
    shownPane_ = shown;
    detailDivider_->setVisible(shown != nullptr);
    if (auto* panel = qobject_cast<ClipboardPopupPanel*>(window())) panel->setDetailVisible(shown != nullptr);
    if (shown == nullptr) return;
    // The cast is sound because buildDetailPanes() gives both panes a QGraphicsOpacityEffect.
    auto* opacity = static_cast<QGraphicsOpacityEffect*>(shown->graphicsEffect());
    const auto transition = detailFadeIn_->appeared(panes_.list.reduceMotion());
    if (transition == DetailPaneFadeIn::Transition::fade) {
        auto* fade = new QPropertyAnimation(opacity, "opacity", shown);
        fade->setDuration(static_cast<int>(DetailPaneFadeIn::fadeDuration.count()));
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        // Set to fully transparent and enabled before the pane is shown below, otherwise the pane
        // could be painted opaque for a moment before the fade starts.
        opacity->setOpacity(0.0);
        opacity->setEnabled(true);
        // Once opaque the effect is switched off: it would draw the pane through a pixmap at every paint.
        QObject::connect(fade, &QAbstractAnimation::finished, opacity, [opacity] { opacity->setEnabled(false); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        // Without a fade the effect is put back to its resting state, whatever an earlier fade
        // left in it.
        opacity->setOpacity(1.0);
        opacity->setEnabled(false);
    }
    shown->show();
}

} // namespace velmora
