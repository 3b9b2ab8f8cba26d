/*
 * Builds every part of the edit section once, in a single column, and then only switches parts on
 * and off. At each render, present() asks PaneEditSectionModel for the face that fits the edit,
 * shows the parts belonging to it and hides the rest. Button rows and the AI header are rebuilt
 * only when their specs differ from the ones last shown, so unchanged widgets survive a render.
 * The editor gets its draft and callbacks as one record. Clicks run through trigger(), which looks
 * up the callback in the actions stored by the latest present().
 */
#include "app/popup/views/PaneEditSectionView.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/popup/views/PaneEditParts.hpp"
#include "app/popup/views/PaneEditorText.hpp"
#include "app/popup/views/PaneScreenObscuredNotice.hpp"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Handed to labels and symbols as a function rather than a finished colour, so the colour can be
// worked out from the environment they pass in.
ForegroundStyle editSectionSecondary(const DesignEnvironment& environment) {
    return VLGlassSecondaryText{}.resolve(environment);
}

// The editor's well: the secondary colour at 6 % in a rounded rectangle, 4 points around the text.
class EditSectionEditorWell : public QWidget {
public:
    explicit EditSectionEditorWell(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = DesignStyle::resolve(SystemColor::secondaryLabel, this);
        // Scales the colour's own alpha instead of replacing it: a secondary colour with alpha 0.5
        // ends up at 0.5 * 0.06 / 0.5 = 0.06, and a stronger one gives a proportionally stronger
        // well.
        fill.setAlphaF(fill.alphaF() * 0.06 / 0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

// Empties a layout, stretches included. A click can lead to a render that clears the very row the
// clicked button sits in, so widgets are deleted later, once the button's signal has returned;
// hiding them first keeps them from showing until then. The layout item is not a QObject and
// taking it out passes its ownership here, so it is deleted at once.
void editSectionClear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

DesignLabel* editSectionText(const char* text, QWidget* parent) {
    auto* label = new DesignLabel(QString::fromUtf8(text), FontSpec::style(TextStyle::callout), editSectionSecondary,
                                  parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Creates all parts as direct children, stacks them and leaves them hidden until the first
// present(). The two build functions also set discardRow_ and revealRow_, which present() fills
// later.
PaneEditSectionView::PaneEditSectionView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("detail-panel.edit-section"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(12, 12, 12, 12);
    layout_->setSpacing(8);

    discardBox_ = buildDiscardQuestion();
    obscured_ = new PaneScreenObscuredNotice(this);
    concealedBox_ = buildConcealedNotice();
    heading_ = new PaneEditNoticeView(this);
    pasteNotice_ = new PaneEditNoticeView(this);
    aiBox_ = new QWidget(this);
    aiBox_->setObjectName(QStringLiteral("detail-panel.ai-header"));
    auto* aiLayout = new QVBoxLayout(aiBox_);
    aiLayout->setContentsMargins(0, 0, 0, 0);
    aiLayout->setSpacing(8);

    editorFrame_ = new EditSectionEditorWell(this);
    auto* well = new QVBoxLayout(editorFrame_);
    well->setContentsMargins(4, 4, 4, 4);
    editor_ = new PaneEditorText(editorFrame_);
    editor_->setMinimumHeight(96);
    well->addWidget(editor_);
    editorFrame_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    filler_ = new QWidget(this);
    filler_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    problem_ = new PaneEditNoticeView(this);
    buttonBar_ = new QWidget(this);
    buttonRow_ = new QHBoxLayout(buttonBar_);
    buttonRow_->setContentsMargins(0, 0, 0, 0);
    buttonRow_->setSpacing(8);

    // This order is the order on screen from top to bottom. The casts give the braced list a
    // single element type.
    for (QWidget* part : {discardBox_, static_cast<QWidget*>(obscured_), concealedBox_,
                          static_cast<QWidget*>(heading_), static_cast<QWidget*>(pasteNotice_), aiBox_}) {
        layout_->addWidget(part);
    }
    // The editor frame and the filler have the same stretch, and present() shows exactly one of
    // them. Whichever is visible takes the spare height, which keeps the problem notice and the
    // buttons at the bottom edge.
    layout_->addWidget(editorFrame_, 1);
    layout_->addWidget(filler_, 1);
    layout_->addWidget(problem_);
    layout_->addWidget(buttonBar_);
    // Direct children only: a nested widget hidden explicitly, such as the editor inside its well,
    // would stay hidden when its parent is shown again.
    for (QWidget* part : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) part->hide();
}

// The heading and text are fixed, so they are set here once; the button row stays empty because
// its specs come with the face.
QWidget* PaneEditSectionView::buildDiscardQuestion() {
    auto* box = new QWidget(this);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto* notice = new PaneEditNoticeView(box);
    notice->present(PaneEditNotice{PaneEditSectionModel::discardHeading, "exclamationmark.triangle",
                                   "detail-panel.edit-discard-question"});
    stack->addWidget(notice);
    stack->addWidget(editSectionText(PaneEditSectionModel::discardText, box));
    auto* row = new QWidget(box);
    discardRow_ = new QHBoxLayout(row);
    discardRow_->setContentsMargins(0, 0, 0, 0);
    discardRow_->setSpacing(8);
    stack->addWidget(row);
    return box;
}

QWidget* PaneEditSectionView::buildConcealedNotice() {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("detail-panel.edit-concealed"));
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto* hidden = new QWidget(box);
    // The lock and the bullets are only drawn signs, so their container carries the words that
    // assistive tools can read out.
    hidden->setAccessibleName(QString::fromUtf8(PaneEditSectionModel::concealedLabel));
    auto* row = new QHBoxLayout(hidden);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new SymbolView("lock.fill", FontSpec::style(TextStyle::callout), editSectionSecondary, hidden));
    // The bullets are a fixed string set before any edit is presented, so they reveal neither the
    // concealed text nor its length.
    row->addWidget(new DesignLabel(QString::fromUtf8(PaneEditSectionModel::bullets),
                                   FontSpec::style(TextStyle::callout).withMonospaced(), editSectionSecondary, hidden));
    row->addStretch(1);
    stack->addWidget(hidden);
    stack->addWidget(editSectionText(PaneEditSectionModel::concealedText, box));
    auto* buttons = new QWidget(box);
    revealRow_ = new QHBoxLayout(buttons);
    revealRow_->setContentsMargins(0, 0, 0, 0);
    revealRow_->setSpacing(8);
    stack->addWidget(buttons);
    return box;
}

// Replaces the whole content of a row. With `trailing` the stretch comes first and pushes the
// buttons to the far end (stretch, A, B); without it the buttons start the row (A, B, stretch).
// Clearing also removes the previous stretch, so stretches do not pile up over rebuilds.
void PaneEditSectionView::rebuildButtons(QHBoxLayout* row, const std::vector<PaneEditButton>& buttons, bool trailing) {
    editSectionClear(row);
    if (trailing) row->addStretch(1);
    for (const auto& spec : buttons) {
        auto* button = new PaneEditButtonView(spec, row->parentWidget());
        // The spec is captured by value because `buttons` belongs to the caller's face, which is
        // gone by the time of a click.
        connect(button, &QPushButton::clicked, this, [this, spec] { trigger(spec); });
        row->addWidget(button);
    }
    if (!trailing) row->addStretch(1);
}

// Rebuilds the header from nothing, in the order disclosure, progress or failure, source change,
// controls. Only widgets go directly into the stack: editSectionClear() deletes the widget of each
// item, and everything nested inside goes with it.
void PaneEditSectionView::rebuildAIHeader(const PaneAIWritingHeader& header) {
    QLayout* stack = aiBox_->layout();
    editSectionClear(stack);
    auto addNotice = [&](const PaneEditNotice& notice) {
        auto* view = new PaneEditNoticeView(aiBox_);
        view->present(notice);
        stack->addWidget(view);
    };
    if (header.disclosure) addNotice(*header.disclosure);
    // The progress line wins over a phase notice: while streaming, the notice, its hint and its
    // fallback button are not built.
    if (header.phaseLine == PaneAIWritingHeader::PhaseLine::streaming) {
        auto* row = new QWidget(aiBox_);
        row->setObjectName(QStringLiteral("detail-panel.ai-streaming"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        line->addWidget(new PaneProgressSpinner(row));
        line->addWidget(new DesignLabel(QString::fromStdString(header.streamingText),
                                        FontSpec::style(TextStyle::callout), editSectionSecondary, row));
        line->addStretch(1);
        stack->addWidget(row);
    } else if (header.phaseNotice) {
        auto* failure = new QWidget(aiBox_);
        auto* column = new QVBoxLayout(failure);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* notice = new PaneEditNoticeView(failure);
        notice->present(*header.phaseNotice);
        column->addWidget(notice);
        if (header.failureHint) {
            auto* hint = new DesignLabel(QString::fromStdString(*header.failureHint),
                                         FontSpec::style(TextStyle::caption), editSectionSecondary, failure);
            hint->setWordWrap(true);
            hint->setObjectName(QStringLiteral("detail-panel.ai-failure-hint"));
            column->addWidget(hint);
        }
        if (header.fallbackButton) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            // Copied out of the header so that the click handler holds its own spec after the
            // header is replaced.
            const PaneEditButton spec = *header.fallbackButton;
            auto* button = new PaneEditButtonView(spec, failure);
            connect(button, &QPushButton::clicked, this, [this, spec] { trigger(spec); });
            row->addWidget(button);
            row->addStretch(1);
            column->addLayout(row);
        }
        stack->addWidget(failure);
    }
    if (header.sourceChanged) addNotice(*header.sourceChanged);
    if (!header.controls.empty()) {
        auto* controls = new QWidget(aiBox_);
        controls->setObjectName(QStringLiteral("detail-panel.ai-controls"));
        auto* flow = new PaneEditFlowLayout(controls, 4);
        for (const auto& spec : header.controls) {
            auto* button = new PaneEditButtonView(spec, controls);
            connect(button, &QPushButton::clicked, this, [this, spec] { trigger(spec); });
            flow->addWidget(button);
        }
        stack->addWidget(controls);
    }
}

// Brings the widgets in line with the edit. It may run at any render, so whatever has not changed
// is left alone: a button being pressed stays the same object, and the spinner keeps turning.
void PaneEditSectionView::present(const PopupInlineEdit& edit, const PaneEditActions& actions, bool isScreenObscured) {
    // Stored on every call, even when no button is rebuilt: buttons kept from an earlier render
    // reach their callbacks through actions_ and so use the current ones.
    actions_ = actions;
    const auto face = PaneEditSectionModel::face(edit, actions.isConcealed, isScreenObscured);
    // On the first call the remembered lists are empty, and an empty list from the face would
    // compare equal to them. This flag makes the row get built anyway.
    const bool first = !presented_;
    presented_ = true;
    face_ = face;
    using Kind = PaneEditSectionFace::Kind;

    discardBox_->setVisible(face.kind == Kind::discardQuestion);
    obscured_->setVisible(face.kind == Kind::screenObscured);
    concealedBox_->setVisible(face.kind == Kind::concealed);
    if (face.kind == Kind::discardQuestion || face.kind == Kind::concealed) {
        if (first || face.noticeButtons != shownNoticeButtons_) {
            rebuildButtons(face.kind == Kind::discardQuestion ? discardRow_ : revealRow_, face.noticeButtons,
                           face.kind == Kind::discardQuestion);
            // The other row's buttons are stale now.
            editSectionClear(face.kind == Kind::discardQuestion ? revealRow_ : discardRow_);
            shownNoticeButtons_ = face.noticeButtons;
        }
    }

    const bool editing = face.kind == Kind::editor;
    heading_->setVisible(editing && face.headingNotice.has_value());
    if (editing && face.headingNotice) heading_->present(*face.headingNotice);
    pasteNotice_->setVisible(editing && face.pasteNotice.has_value());
    if (editing && face.pasteNotice) pasteNotice_->present(*face.pasteNotice);

    if (editing && face.aiHeader) {
        // The remembered header outlives hiding the box, so an equal header that comes back is
        // shown again without a rebuild. Any difference, a new streaming text included, rebuilds
        // all of it.
        if (shownAIHeader_ != face.aiHeader) rebuildAIHeader(*face.aiHeader);
        shownAIHeader_ = face.aiHeader;
        aiBox_->show();
    } else {
        aiBox_->hide();
    }

    const bool showsEditor = editing && face.showsEditor;
    if (showsEditor) {
        PaneEditorText::Record record;
        record.text = edit.draft;
        record.onChange = actions.onChange;
        record.onSave = actions.onSave;
        // The face can turn the save-and-paste key into a plain save. This affects the key only; a
        // save-and-paste button still goes to onSaveAndPaste through trigger().
        record.onSaveAndPaste = face.editor.saveAndPasteKeySaves ? actions.onSave : actions.onSaveAndPaste;
        record.onCancel = actions.onCancel;
        record.onCopy = actions.onCopy;
        record.isCurrent = actions.isCurrent;
        record.isEditable = face.editor.isEditable;
        record.onPasteOutcome = actions.onPasteOutcome;
        record.onUndoFallback = actions.onUndoAI;
        record.accessibilityLabel = face.editor.accessibilityLabel;
        record.accessibilityIdentifier = face.editor.accessibilityIdentifier;
        // Applied before the frame is made visible, because showing the editor makes it claim the
        // keyboard; by then its text, callbacks and read-only state are in place.
        editor_->apply(record);
    }
    editorFrame_->setVisible(showsEditor);
    filler_->setVisible(!showsEditor);

    // Not tied to the editor face: a problem is shown under any face that carries one.
    problem_->setVisible(face.problemNotice.has_value());
    if (face.problemNotice) problem_->present(*face.problemNotice);

    // The discard question has its own buttons, so the regular bar is hidden meanwhile. Its row is
    // left as it was and is reused if the same buttons come back.
    buttonBar_->setVisible(face.kind != Kind::discardQuestion);
    if (face.kind != Kind::discardQuestion && (first || face.editButtons != shownEditButtons_)) {
        rebuildButtons(buttonRow_, face.editButtons, true);
        shownEditButtons_ = face.editButtons;
    }
}

// Any callback may be unset, in which case the click does nothing. There is no default branch, so
// the compiler can warn when an action is added to the enum but not handled here.
void PaneEditSectionView::trigger(const PaneEditButton& button) {
    using Action = PaneEditButton::Action;
    const PaneEditActions& a = actions_;
    switch (button.action) {
    case Action::cancel:
        if (a.onCancel) a.onCancel();
        return;
    case Action::stopAI:
        if (a.onStopAI) a.onStopAI();
        return;
    case Action::pasteWithoutSavingAI:
        if (a.onPasteWithoutSavingAI) a.onPasteWithoutSavingAI();
        return;
    case Action::saveAndPaste:
        if (a.onSaveAndPaste) a.onSaveAndPaste();
        return;
    case Action::save:
        if (a.onSave) a.onSave();
        return;
    case Action::reveal:
        if (a.onReveal) a.onReveal();
        return;
    case Action::discard:
        if (a.onDiscard) a.onDiscard();
        return;
    case Action::keepEditing:
        if (a.onKeepEditing) a.onKeepEditing();
        return;
    case Action::useOriginalWithoutAI:
        if (a.onUseOriginalWithoutAI) a.onUseOriginalWithoutAI();
        return;
    case Action::switchTone:
        // The tone travels in the button's spec, which lets buttons for different tones share this
        // one action.
        if (a.onSwitchAITone) a.onSwitchAITone(button.tone);
        return;
    case Action::retryAI:
        if (a.onRetryAI) a.onRetryAI();
        return;
    case Action::undoAI:
        if (a.onUndoAI) (void)a.onUndoAI();
        return;
    }
}

} // namespace velmora
