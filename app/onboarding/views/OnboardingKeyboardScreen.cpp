/*
 * Builds the onboarding step that shows the popup shortcut as keycaps above a demo and lets the
 * user record, clear or reset it. The constructor creates the lasting widgets once; refresh() then
 * copies the model's state into them and is the place where texts, pressed state, demo and notice
 * are brought up to date. Keycaps are the exception: they are thrown away and made again when the
 * model's shortcut revision or the palette changes. The picker's callbacks only change the model
 * and the recorder, so the rest of the screen follows at the next refresh().
 */
#include "app/onboarding/views/OnboardingKeyboardScreen.hpp"

#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/OnboardingFlowModel.hpp"
#include "app/onboarding/OnboardingScreenTexts.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"
#include "app/onboarding/views/OnboardingScreenParts.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"
#include "app/onboarding/views/ShortcutDemoView.hpp"
#include "app/onboarding/views/OnboardingViewSupport.hpp"
#include "app/settings/views/ShortcutRecorderControl.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace velmora {
namespace {

QFont keyboardPlusFont() {
    FontSpec spec;
    spec.fixedPointSize = 13;
    return DesignStyle::font(spec);
}

QFont keyboardCaptionFont() {
    FontSpec spec;
    spec.fixedPointSize = 11;
    return DesignStyle::font(spec);
}

} // namespace

// The headline, subhead and notice start out empty and the demo holder starts without an
// illustration. The closing restyle() and refresh() calls give them colours and content, so both
// must stay after the last widget is created.
OnboardingKeyboardScreen::OnboardingKeyboardScreen(OnboardingFlowModel& model, const OnboardingPalette& palette,
                                                   QWidget* parent)
    : OnboardingStepScreen(model, palette, parent) {
    setObjectName("onboarding.screen.keyboard");

    // Made without a parent, and handed over to layOutOnboardingScreen at the end of the
    // constructor together with the text column.
    auto* illustration = new QWidget;
    auto* illustrationColumn = new QVBoxLayout(illustration);
    illustrationColumn->setContentsMargins(0, 0, 0, 0);
    illustrationColumn->setSpacing(8);
    keycapRow_ = new QWidget(illustration);
    keycapRow_->setObjectName("onboarding.keycaps");
    keycapLayout_ = new QHBoxLayout(keycapRow_);
    keycapLayout_->setContentsMargins(0, 0, 0, 0);
    keycapLayout_->setSpacing(8);
    illustrationColumn->addWidget(keycapRow_, 0, Qt::AlignHCenter);
    demo_ = new OnboardingIllustrationHolder("shortcut-demo", illustration);
    illustrationColumn->addWidget(demo_, 0, Qt::AlignHCenter);

    auto [content, column] = makeOnboardingStepColumn(8, 0);
    headline_ = makeOnboardingStepTitle(QString(), OnboardingTextStyle::screenTitle, palette, content);
    subhead_ = makeOnboardingText(QString(), OnboardingTextStyle::subhead, palette, 400, content);
    // Plain text keeps QLabel from guessing a format, so a character such as an angle bracket or
    // ampersand in the model's subhead is shown literally.
    subhead_->setTextFormat(Qt::PlainText);
    column->addWidget(headline_);
    column->addWidget(subhead_, 0, Qt::AlignHCenter);

    // The picker: one group for assistive technology.
    auto* picker = new QWidget(content);
    picker->setObjectName("onboarding.shortcut-picker");
    picker->setAccessibleName(QString::fromUtf8(OnboardingKeyboardStep::pickerLabel));
    auto* pickerColumn = new QVBoxLayout(picker);
    pickerColumn->setContentsMargins(0, 0, 0, 0);
    pickerColumn->setSpacing(8);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(12);
    // This stretch and the equal one after the buttons centre the controls as a group, with or
    // without a recorder among them.
    controls->addStretch(1);
    // Without a shortcut store no recorder is made and recorder_ stays null. The two buttons exist
    // either way, which is why their callbacks test the pointer and refresh() explains the gap in
    // the notice.
    if (KeyboardShortcuts* shortcuts = model.keyboard().shortcuts()) {
        recorder_ = new ShortcutRecorderControl(
            *shortcuts, GlobalHotkeys::showClipboard, std::string(OnboardingKeyboardStep::recorderIdentifier),
            [this](const std::optional<KeyCombination>&) { this->model().keyboard().shortcutRecorded(); }, picker);
        // Return on the recorder starts a recording there instead of pressing the primary button.
        recorder_->installEventFilter(this);
        controls->addWidget(recorder_, 0, Qt::AlignVCenter);
    }
    // The callback goes through this->model() because the constructor's parameter of the same name
    // hides the method and is not captured. The model changes first and the recorder reloads
    // afterwards, so that it reads the new state; the default button keeps the same order.
    clear_ = new OnboardingTextButton(QString::fromUtf8(OnboardingKeyboardStep::clearTitle), palette, [this] {
        this->model().keyboard().clearShortcut();
        if (recorder_ != nullptr) recorder_->reload();
    }, picker);
    clear_->setObjectName(OnboardingKeyboardStep::clearIdentifier);
    useDefault_ = new OnboardingTextButton(QString::fromStdString(OnboardingKeyboardStep::defaultButtonTitle()),
                                           palette, [this] {
                                               this->model().keyboard().resetShortcutToDefault();
                                               if (recorder_ != nullptr) recorder_->reload();
                                           }, picker);
    useDefault_->setObjectName(OnboardingKeyboardStep::defaultIdentifier);
    controls->addWidget(clear_, 0, Qt::AlignVCenter);
    controls->addWidget(useDefault_, 0, Qt::AlignVCenter);
    controls->addStretch(1);
    pickerColumn->addLayout(controls);
    caption_ = new QLabel(QString::fromUtf8(OnboardingKeyboardStep::pickerCaption), picker);
    caption_->setFont(keyboardCaptionFont());
    caption_->setAlignment(Qt::AlignHCenter);
    caption_->setWordWrap(true);
    fitOnboardingText(caption_);
    pickerColumn->addWidget(caption_, 0, Qt::AlignHCenter);
    // A refusal of the picker, or the missing shortcut store: said under the picker.
    notice_ = new QLabel(picker);
    notice_->setObjectName("onboarding.shortcut-notice");
    notice_->setFont(keyboardCaptionFont());
    notice_->setAlignment(Qt::AlignHCenter);
    notice_->setWordWrap(true);
    pickerColumn->addWidget(notice_, 0, Qt::AlignHCenter);
    column->addWidget(picker);
    column->addStretch(1);

    // Runs before the first refresh() so that restyle() and refresh() work on a finished widget
    // tree.
    layOutOnboardingScreen(this, illustration, content, false);
    restyle();
    refresh();
}

// Read from the widgets, not from the model, so after a shortcut change this still gives the old
// symbols until the next refresh().
std::vector<QString> OnboardingKeyboardScreen::keycapSymbols() const {
    std::vector<QString> symbols;
    for (const auto* keycap : keycaps_) symbols.push_back(keycap->symbol());
    return symbols;
}

// Replaces the whole row from the model's current shortcut. deleteLater() defers destruction to
// the event loop, so the old pointers are still valid when they are taken out of the layout just
// below; with a plain delete that order would touch freed widgets.
void OnboardingKeyboardScreen::rebuildKeycaps() {
    for (auto* keycap : keycaps_) keycap->deleteLater();
    for (auto* plus : plusSigns_) plus->deleteLater();
    for (auto* keycap : keycaps_) keycapLayout_->removeWidget(keycap);
    for (auto* plus : plusSigns_) keycapLayout_->removeWidget(plus);
    keycaps_.clear();
    plusSigns_.clear();
    // With reduced motion the keycaps are drawn pressed from the start, without waiting for the
    // chord. refresh() uses the same condition, and the two must agree or a rebuilt row would
    // differ from a refreshed one.
    const bool pressed = model().keyboard().chordDetected() || model().reduceMotion();
    bool first = true;
    for (const std::string& symbol : model().keyboard().keycaps()) {
        // A plus goes before each keycap but the first: three symbols give three keycaps and two
        // plus signs, a single symbol gives none.
        if (!first) {
            auto* plus = new QLabel(QStringLiteral("+"), keycapRow_);
            plus->setFont(keyboardPlusFont());
            setOnboardingTextColour(plus, palette().muted);
            plusSigns_.push_back(plus);
            keycapLayout_->addWidget(plus, 0, Qt::AlignVCenter);
        }
        first = false;
        auto* keycap = new OnboardingKeycapView(QString::fromStdString(symbol), palette(), pressed, keycapRow_);
        keycaps_.push_back(keycap);
        keycapLayout_->addWidget(keycap, 0, Qt::AlignVCenter);
    }
    // Remembers which shortcut the row shows, so that refresh() can leave it alone until the
    // revision moves on.
    builtRevision_ = model().keyboard().shortcutRevision();
}

void OnboardingKeyboardScreen::refresh() {
    // The empty check covers the first call, and also repeats the rebuild for as long as the model
    // gives no keycaps.
    if (builtRevision_ != model().keyboard().shortcutRevision() || keycaps_.empty()) rebuildKeycaps();
    // Detecting the chord need not change the shortcut revision, so the pressed state is set on
    // existing keycaps each time.
    const bool pressed = model().keyboard().chordDetected() || model().reduceMotion();
    for (auto* keycap : keycaps_) keycap->setPressed(pressed);
    // The demo is made again when the desktop's animation setting changes; it opens on the chord.
    if (demo_->illustration() == nullptr || demoReduceMotion_ != model().reduceMotion()) {
        demoReduceMotion_ = model().reduceMotion();
        demo_->hold(new ShortcutDemoView(model().mainExecutor(), palette(), demoReduceMotion_, model().keyboard().chordDetected()));
    }
    // The cast relies on the holder being filled only a few lines above, with a ShortcutDemoView.
    // Holding another kind of widget there would break this line and the one in restyle().
    static_cast<ShortcutDemoView*>(demo_->illustration())->setOpen(model().keyboard().chordDetected());
    const QString headline = QString::fromStdString(model().keyboard().keyboardHeadline());
    headline_->setText(headline);
    fitOnboardingText(headline_);
    headline_->setAccessibleName(headline);
    const QString subhead = QString::fromStdString(model().keyboard().keyboardSubhead());
    subhead_->setText(subhead);
    fitOnboardingText(subhead_);
    subhead_->setAccessibleName(subhead);
    QString notice;
    // The missing store takes precedence over a refusal from the model. With neither, the text
    // stays empty and the label is hidden, so it takes no room under the picker.
    if (recorder_ == nullptr) {
        notice = QStringLiteral("The shortcut can't be changed here: this window has no access to the shortcuts.");
    } else if (const auto& refusal = model().keyboard().shortcutNotice()) {
        notice = QString::fromStdString(*refusal);
    }
    notice_->setText(notice);
    fitOnboardingText(notice_);
    notice_->setVisible(!notice.isEmpty());
}

// The base class goes first because restyle() and rebuildKeycaps() read palette() and not the
// argument. The keycaps are rebuilt because they are given their colours when constructed.
void OnboardingKeyboardScreen::setOnboardingPalette(const OnboardingPalette& palette) {
    OnboardingStepScreen::setOnboardingPalette(palette);
    restyle();
    rebuildKeycaps();
}

void OnboardingKeyboardScreen::restyle() {
    const OnboardingPalette& p = palette();
    applyOnboardingTextStyle(headline_, OnboardingTextStyle::screenTitle, p);
    applyOnboardingTextStyle(subhead_, OnboardingTextStyle::subhead, p);
    setOnboardingTextColour(caption_, p.muted);
    fitOnboardingText(caption_);
    setOnboardingTextColour(notice_, p.amberText);
    clear_->setOnboardingPalette(p);
    useDefault_->setOnboardingPalette(p);
    // The holder is still empty when the constructor calls restyle(); the demo made afterwards by
    // refresh() receives the current palette directly.
    if (auto* demo = static_cast<ShortcutDemoView*>(demo_->illustration())) demo->setOnboardingPalette(p);
}

// Qt sends ShortcutOverride before it tries a key as a shortcut. Accepting it makes Qt deliver the
// key to the focused widget as an ordinary key press, so a plain Return reaches the recorder.
// Return with a modifier and other events go on to the base class.
bool OnboardingKeyboardScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool plainReturn = key->modifiers() == Qt::NoModifier &&
                                 (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
        if (plainReturn) {
            event->accept();
            return true;
        }
    }
    return OnboardingStepScreen::eventFilter(watched, event);
}

} // namespace velmora
