#include "app/onboarding/views/OnboardingWindow.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/OnboardingFlowModel.hpp"
#include "app/onboarding/OnboardingMotion.hpp"
#include "app/onboarding/views/ChordKeyEventFilter.hpp"
#include "app/onboarding/views/OnboardingCardShadowView.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"
#include "app/onboarding/views/OnboardingStepScreen.hpp"
#include "app/onboarding/views/OnboardingStepScreens.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"
#include "app/onboarding/views/OnboardingViewSupport.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "platform/foundation/Logger.hpp"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

namespace velmora {
namespace {

constexpr int windowSideInset = 36;
constexpr int windowTopInset = 24;
// A screen laid out tight (see fitShownScreen) gives up half of the room above it first.
constexpr int windowTightTopInset = 12;
// Room between a screen's last line and the progress dots, also when it is scrolled to its end.
constexpr int windowStepBottomInset = 12;
// How far up from the step area's bottom edge the fade over a screen that goes on reaches.
constexpr int windowEdgeFadeHeight = 28;
constexpr int windowBottomInset = 20;
constexpr int windowDotsGap = 12;
constexpr double windowSlideDistance = 24;
constexpr double windowSlideScale = 0.98;

const Logger& windowLogger() {
    static const Logger logger{"Onboarding"};
    return logger;
}

QString windowTermsNoticeHtml(const OnboardingPalette& palette) {
    const QString accent = OnboardingViewSupport::qColor(palette.accent).name();
    const auto link = [&accent](const char* href, const char* label) {
        return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none;\">%3</a>")
            .arg(QString::fromUtf8(href), accent, QString::fromUtf8(label).toHtmlEscaped());
    };
    return QString::fromStdString(TermsAcceptance::leadIn("Take a quick tour")).toHtmlEscaped() +
           link("terms", TermsAcceptance::termsLinkLabel) + QString::fromUtf8(TermsAcceptance::conjunction) +
           link("privacy", TermsAcceptance::privacyLinkLabel) + QString::fromUtf8(TermsAcceptance::trailingPeriod);
}

// The screen as drawn on a clear picture: screens paint no background of their own (the backdrop
// shows through), and a grab would fill it with the window colour.
QPixmap windowPictureOf(QWidget* screen) {
    const qreal ratio = screen->devicePixelRatioF();
    QPixmap picture(screen->size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    screen->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

} // namespace

// The page transition: both screens as pictures, the outgoing one moving 24 to the left, shrinking
// to 0.98 and fading out, the incoming one doing the reverse from the right, along the page curve.
// The step area's page: the screens' stack inset from the window's edges, as tall as the shown
// screen needs at the page's width. A stack alone would ask for its tallest screen (or, with a
// hidden screen's layout not yet redone, for too little), so a short step would scroll into
// nothing and a long one would be squeezed and cut its texts.
class OnboardingWindow::StepFrame : public QWidget {
public:
    StepFrame(QStackedWidget* stack, std::function<OnboardingStepScreen*()> shown)
        : stack_(stack), shown_(std::move(shown)) {
        stack_->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    int heightForWidth(int width) const override {
        return topInset() + screenHeight(std::max(0, width - 2 * windowSideInset)) + windowStepBottomInset;
    }
    QSize sizeHint() const override {
        const int width = stack_->sizeHint().width() + 2 * windowSideInset;
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {2 * windowSideInset, topInset() + windowStepBottomInset}; }

    // Lays the shown screen out afresh (its texts may have changed while it was hidden) and
    // takes the height it needs now.
    // A screen taller than the area is laid out tight first (see OnboardingScreenScaffold); only
    // what is still too tall then scrolls, as at a large desktop font.
    void fitShownScreen() {
        OnboardingStepScreen* screen = shown_();
        if (screen == nullptr) return;
        const QScopedValueRollback<bool> fitting(inFit_, true);
        auto* viewport = parentWidget();
        if (viewport == nullptr) return;
        if (viewport != watched_) {
            // The area changes height with the bar (the terms notice comes and goes): fit again.
            if (watched_ != nullptr) watched_->removeEventFilter(this);
            watched_ = viewport;
            watched_->installEventFilter(this);
        }
        const int width = viewport->width();
        auto* scaffold = screen->findChild<OnboardingScreenScaffold*>();
        setTight(scaffold, false);
        relayOut(screen);
        if (scaffold != nullptr && heightForWidth(width) > viewport->height()) {
            setTight(scaffold, true);
            relayOut(screen);
        }
        const QSize wanted(width, std::max(viewport->height(), heightForWidth(width)));
        if (size() != wanted) resize(wanted);
        placeStack();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == watched_ && event->type() == QEvent::Resize && !fitting_) {
            fitting_ = true;
            fitShownScreen();
            fitting_ = false;
        }
        return QWidget::eventFilter(watched, event);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        placeStack();
        // The scroll area sizes the page by its height for the width once the screen's layout has
        // settled, which can be taller than the fit measured: a screen that now runs below the
        // area is fitted again, tight.
        auto* viewport = parentWidget();
        if (!inFit_ && !tight_ && !refitQueued_ && viewport != nullptr && height() > viewport->height()) {
            refitQueued_ = true;
            QTimer::singleShot(0, this, [this] {
                refitQueued_ = false;
                fitShownScreen();
            });
        }
    }

private:
    int topInset() const { return tight_ ? windowTightTopInset : windowTopInset; }

    void placeStack() {
        const QRect place(windowSideInset, topInset(), std::max(0, width() - 2 * windowSideInset),
                          std::max(0, height() - topInset() - windowStepBottomInset));
        if (stack_->geometry() != place) stack_->setGeometry(place);
    }

    void setTight(OnboardingScreenScaffold* scaffold, bool tight) {
        tight_ = scaffold != nullptr && tight;
        if (scaffold != nullptr) scaffold->setCompact(tight_);
    }

    int screenHeight(int width) const {
        OnboardingStepScreen* screen = shown_();
        if (screen == nullptr) return 0;
        const int least = screen->minimumSizeHint().height();
        if (!screen->hasHeightForWidth()) return std::max(least, screen->sizeHint().height());
        return std::max(least, screen->heightForWidth(width));
    }

    void relayOut(OnboardingStepScreen* screen) {
        for (QLayout* layout : screen->findChildren<QLayout*>()) layout->invalidate();
        if (screen->layout() != nullptr) screen->layout()->invalidate();
        updateGeometry();
    }

    QStackedWidget* stack_;
    std::function<OnboardingStepScreen*()> shown_;
    QWidget* watched_ = nullptr;
    bool fitting_ = false;
    bool tight_ = false;
    bool inFit_ = false;
    bool refitQueued_ = false;
};

// The last points of the step area while the screen goes on below them: the backdrop laid over
// the text, fading in towards the edge, so a screen that scrolls ends softly rather than with a
// line cut through. It takes no clicks and is nothing to assistive technology.
class OnboardingWindow::StepEdgeFade : public QWidget {
public:
    StepEdgeFade(QScrollArea* area, QWidget* backdrop) : QWidget(area->viewport()), area_(area), backdrop_(backdrop) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    // Follows the area's size and scroll position.
    void follow() {
        QWidget* viewport = area_->viewport();
        setGeometry(0, std::max(0, viewport->height() - height), viewport->width(), std::min(height, viewport->height()));
        const QScrollBar* bar = area_->verticalScrollBar();
        setVisible(bar->value() < bar->maximum());
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QRect where(mapTo(backdrop_->window(), QPoint(0, 0)) - backdrop_->mapTo(backdrop_->window(), QPoint(0, 0)),
                          size());
        // A picture with an alpha channel, so the fade can thin it out towards the top.
        QImage picture = backdrop_->grab(where).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter mask(&picture);
            mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            const QSizeF size = QSizeF(picture.size()) / picture.devicePixelRatio();
            QLinearGradient fade(0, 0, 0, size.height());
            fade.setColorAt(0, QColor(0, 0, 0, 0));
            fade.setColorAt(1, QColor(0, 0, 0, 255));
            mask.fillRect(QRectF(QPointF(0, 0), size), fade);
        }
        QPainter painter(this);
        painter.drawImage(0, 0, picture);
    }

private:
    static constexpr int height = windowEdgeFadeHeight;
    QScrollArea* area_;
    QWidget* backdrop_;
};

class OnboardingWindow::Transition : public QWidget {
public:
    Transition(QWidget* parent, QPixmap outgoing, QPixmap incoming, std::function<void()> done)
        : QWidget(parent), outgoing_(std::move(outgoing)), incoming_(std::move(incoming)), done_(std::move(done)) {
        setObjectName("onboarding.page-transition");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        const OnboardingAnimation& curve = OnboardingMotion::pageSlide();
        timeline_ = new QVariantAnimation(this);
        timeline_->setStartValue(0.0);
        timeline_->setEndValue(1.0);
        timeline_->setDuration(std::max(1, static_cast<int>(curve.settlingDuration() * 1000.0)));
        connect(timeline_, &QVariantAnimation::valueChanged, this, [this, curve](const QVariant& fraction) {
            progress_ = curve.progress(fraction.toDouble() * curve.settlingDuration());
            update();
        });
        connect(timeline_, &QVariantAnimation::finished, this, [this] {
            if (done_) done_();
        });
    }

    void start() {
        raise();
        show();
        timeline_->start();
    }
    void finishNow() {
        timeline_->stop();
        if (done_) done_();
    }
    double progress() const { return progress_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double t = std::clamp(progress_, 0.0, 1.0);
        draw(painter, outgoing_, 1 - t, 1 - (1 - windowSlideScale) * t, -windowSlideDistance * t);
        draw(painter, incoming_, t, windowSlideScale + (1 - windowSlideScale) * t, windowSlideDistance * (1 - t));
    }

private:
    void draw(QPainter& painter, const QPixmap& picture, double opacity, double scale, double dx) const {
        if (picture.isNull() || opacity <= 0) return;
        const QSizeF size = picture.deviceIndependentSize();
        painter.save();
        painter.setOpacity(opacity);
        painter.translate(size.width() / 2 + dx, size.height() / 2);
        painter.scale(scale, scale);
        painter.drawPixmap(QPointF(-size.width() / 2, -size.height() / 2), picture);
        painter.restore();
    }

    QPixmap outgoing_;
    QPixmap incoming_;
    std::function<void()> done_;
    QVariantAnimation* timeline_;
    double progress_ = 0;
};

OnboardingWindow::OnboardingWindow(OnboardingFlowModel& model, ChordKeyRelay* chordKeys, QWidget* parent)
    : QWidget(parent), model_(model) {
    build(chordKeys);
}

OnboardingWindow::OnboardingWindow(std::unique_ptr<OnboardingFlowModel> model, ChordKeyRelay* chordKeys,
                                   QWidget* parent)
    : QWidget(parent), ownedModel_(std::move(model)), model_(*ownedModel_) {
    build(chordKeys);
}

OnboardingWindow::~OnboardingWindow() {
    model_.setChangeObserver({});
    model_.disappeared();
    delete chordFilter_;
    // The screens read the model while they go; they go first.
    delete content_;
    content_ = nullptr;
}

void OnboardingWindow::build(ChordKeyRelay* chordKeys) {
    setObjectName("onboarding.window");
    setWindowTitle(QString::fromUtf8(title));
    setAccessibleName(QString::fromUtf8(title));
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    OnboardingViewSupport::setReduceMotion(this, model_.reduceMotion());
    palette_ = OnboardingViewSupport::paletteOf(this);
    shownStep_ = model_.step();

    backdrop_ = new OnboardingWarmBackgroundView(palette_, shownStep_ == OnboardingStep::welcome, this);
    content_ = new QWidget(this);
    content_->setObjectName("onboarding.content");
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The step area: the screens in a stack, scrolling when a screen is taller than the room.
    stack_ = new QStackedWidget;
    stack_->setObjectName("onboarding.steps");
    stack_->setAutoFillBackground(false);
    blankPage_ = new QWidget(stack_);
    stack_->addWidget(blankPage_);
    for (OnboardingStep step : allOnboardingSteps) {
        OnboardingStepScreen* screen = makeOnboardingStepScreen(step, model_, palette_, stack_);
        screens_[static_cast<size_t>(rawValue(step))] = screen;
        stack_->addWidget(screen);
    }
    auto* stepFrame = new StepFrame(stack_, [this] { return currentScreen(); });
    stepFrame_ = stepFrame;
    if (model_.unconstrainedHeight()) {
        column->addWidget(stepFrame, 1);
    } else {
        scroll_ = new QScrollArea;
        scroll_->setObjectName("onboarding.step-scroll");
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setFocusPolicy(Qt::NoFocus);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setWidgetResizable(true);
        scroll_->viewport()->setAutoFillBackground(false);
        scroll_->setAutoFillBackground(false);
        scroll_->setWidget(stepFrame);
        // A scroll area fills its page; the backdrop shows through here.
        stepFrame->setAutoFillBackground(false);
        scroll_->viewport()->setAttribute(Qt::WA_NoSystemBackground);
        column->addWidget(scroll_, 1);
        edgeFade_ = new StepEdgeFade(scroll_, backdrop_);
        QScrollBar* bar = scroll_->verticalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, [this] { edgeFade_->follow(); });
        connect(bar, &QScrollBar::rangeChanged, this, [this] {
            // The page settles after the text opened: it is kept in view as the range grows.
            if (revealedDetails_ != nullptr && revealedDetails_->isVisible()) scrollToRevealedDetails();
            edgeFade_->follow();
        });
    }

    dots_ = new OnboardingProgressDotsView(OnboardingFlowModel::progressDotCount, model_.currentProgressDot(),
                                           palette_, model_.reduceMotion(), content_);
    column->addWidget(dots_, 0, Qt::AlignHCenter);
    column->addSpacing(windowDotsGap);

    auto* bar = new QWidget(content_);
    bar->setObjectName("onboarding.nav-bar");
    auto* barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(windowSideInset, 0, windowSideInset, windowBottomInset);
    barColumn->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    back_ = new OnboardingGhostButton(QStringLiteral("Back"), palette_, [this] { model_.back(); }, bar);
    back_->setObjectName("onboarding.back");
    quiet_ = new OnboardingTextButton(QString(), palette_, [this] { model_.quietAction(); }, bar);
    quiet_->setObjectName("onboarding.quiet");
    primary_ = new OnboardingPrimaryButton(QString(), palette_, [this] { model_.primaryAction(); }, bar);
    primary_->setObjectName("onboarding.primary");
    row->addWidget(back_, 0, Qt::AlignVCenter);
    row->addWidget(quiet_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(primary_, 0, Qt::AlignVCenter);
    barColumn->addLayout(row);
    termsNotice_ = new QLabel(bar);
    termsNotice_->setObjectName("onboarding.terms-notice");
    termsNotice_->setTextFormat(Qt::RichText);
    termsNotice_->setWordWrap(true);
    termsNotice_->setAlignment(Qt::AlignHCenter);
    termsNotice_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    termsNotice_->setFocusPolicy(Qt::TabFocus);
    connect(termsNotice_, &QLabel::linkActivated, this, [this](const QString& link) {
        if (link == QStringLiteral("terms")) model_.openTermsOfService();
        else model_.openPrivacyPolicy();
    });
    barColumn->addWidget(termsNotice_);
    // Said when the user tries to close a first run before the terms are accepted.
    closeNotice_ = new QLabel(QStringLiteral("Accept the terms with \u201CTake a quick tour\u201D first; then this "
                                             "window can be closed."),
                              bar);
    closeNotice_->setObjectName("onboarding.close-notice");
    closeNotice_->setWordWrap(true);
    closeNotice_->setAlignment(Qt::AlignHCenter);
    closeNotice_->hide();
    barColumn->addWidget(closeNotice_);
    column->addWidget(bar);

    // Tab order: the screen's controls, then Back, the quiet button, the primary, the terms links.
    setTabOrder(back_, quiet_);
    setTabOrder(quiet_, primary_);
    setTabOrder(primary_, termsNotice_);

    if (model_.unconstrainedHeight()) {
        setFixedWidth(contentWidth);
    } else {
        setFixedSize(contentWidth, contentHeight);
    }
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    closeEnabledShown_ = true;
    restyle();

    if (scroll_ != nullptr) {
        // A control Tab reaches below the step area's edge is scrolled into view.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now != nullptr && now->objectName() != QLatin1String(onboardingTitleObjectName) &&
                stack_->isAncestorOf(now)) {
                scroll_->ensureWidgetVisible(now, 0, 8);
            }
        });
    }
    if (chordKeys != nullptr) chordFilter_ = new ChordKeyEventFilter(*chordKeys, *this);
    model_.setChangeObserver([this] { refresh(); });
    stack_->setCurrentWidget(screen(shownStep_));
    refresh();
}

OnboardingStepScreen* OnboardingWindow::screen(OnboardingStep step) const {
    return screens_[static_cast<size_t>(rawValue(step))];
}

OnboardingStepScreen* OnboardingWindow::currentScreen() const { return screen(shownStep_); }

bool OnboardingWindow::isTransitioning() const { return transition_ != nullptr; }

bool OnboardingWindow::closeButtonEnabled() const { return model_.closeButtonEnabled(); }

void OnboardingWindow::refresh() {
    if (model_.step() != shownStep_) showStep(model_.step());
    currentScreen()->refresh();
    if (scroll_ != nullptr) {
        stepFrame_->fitShownScreen();
        revealOpenedDetails();
        edgeFade_->follow();
    }
    shownDisclosureExpanded_ = model_.disclosureExpanded();
    if (!shownDisclosureExpanded_) revealedDetails_ = nullptr;
    backdrop_->setShowWelcomeWash(model_.step() == OnboardingStep::welcome);
    refreshBar();
    refreshCloseButton();
    if (model_.headingFocusRevision() != shownFocusRevision_ && isVisible()) {
        shownFocusRevision_ = model_.headingFocusRevision();
        focusHeading();
    }
}

void OnboardingWindow::revealOpenedDetails() {
    if (shownDisclosureExpanded_ || !model_.disclosureExpanded() || transition_ != nullptr) return;
    QWidget* details = currentScreen()->openedDetails();
    if (details == nullptr) return;
    // The text has just been shown: its place is known once the screen's layout has run.
    if (QLayout* layout = currentScreen()->layout()) layout->activate();
    for (QLayout* layout : currentScreen()->findChildren<QLayout*>()) layout->activate();
    revealedDetails_ = details;
    scrollToRevealedDetails();
}

void OnboardingWindow::scrollToRevealedDetails() {
    // Its last line clear of the fade too (a text that ends the screen is scrolled to the end, where
    // none is drawn), and its first line in view before that.
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int top = revealedDetails_->mapTo(scroll_->widget(), QPoint(0, 0)).y();
    const int bottom = top + revealedDetails_->height();
    const int shown = scroll_->viewport()->height();
    int value = bar->value();
    if (bottom + windowEdgeFadeHeight > value + shown) value = bottom + windowEdgeFadeHeight - shown;
    value = std::min(value, top);
    bar->setValue(std::clamp(value, 0, bar->maximum()));
}

void OnboardingWindow::refreshBar() {
    back_->setVisible(model_.showsBack());
    const auto quiet = model_.quietButton();
    quiet_->setVisible(quiet.has_value());
    if (quiet) {
        const QString text = QString::fromStdString(quiet->title);
        quiet_->setText(text);
        quiet_->setAccessibleName(text);
        quiet_->updateGeometry();
    }
    const QString primary = QString::fromStdString(model_.primaryTitle());
    const std::string state = std::string(name(model_.step())) + " offers " + model_.primaryTitle();
    if (state != loggedState_) {
        loggedState_ = state;
        windowLogger().debug("Onboarding step {}", {pub(state)});
    }
    if (primary_->text() != primary) {
        primary_->setText(primary);
        primary_->setAccessibleName(primary);
        primary_->updateGeometry();
    }
    dots_->setReduceMotion(model_.reduceMotion());
    dots_->setCurrent(model_.currentProgressDot());
    termsNotice_->setVisible(model_.showsTermsNotice());
}

void OnboardingWindow::refreshCloseButton() {
    const bool enabled = model_.closeButtonEnabled();
    if (enabled) closeNotice_->hide();
    if (enabled == closeEnabledShown_) return;
    closeEnabledShown_ = enabled;
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowCloseButtonHint, enabled);
    if (QWindow* native = windowHandle()) {
        // On the shown window: the window manager is told in place, so the window stays where it is
        // with its focus (a widget's flag change would hide it and make it anew).
        overrideWindowFlags(flags);
        native->setFlags(flags);
    } else {
        setWindowFlags(flags);
    }
}

void OnboardingWindow::showStep(OnboardingStep step) {
    OnboardingStepScreen* outgoing = currentScreen();
    OnboardingStepScreen* incoming = screen(step);
    if (transition_ != nullptr) transition_->finishNow();
    shownStep_ = step;
    revealedDetails_ = nullptr;
    outgoing->stepHidden();
    // A new screen starts at its top, however far the last one was scrolled.
    if (scroll_ != nullptr) scroll_->verticalScrollBar()->setValue(0);
    const bool animate = isVisible() && !model_.reduceMotion() && stack_->isVisible();
    if (!animate) {
        stack_->setCurrentWidget(incoming);
        incoming->stepShown();
        return;
    }
    const QPixmap before = windowPictureOf(outgoing);
    stack_->setCurrentWidget(incoming);
    incoming->refresh();
    // The picture shows the screen as it will stand: laid out tight when it needs to be.
    if (stepFrame_ != nullptr) stepFrame_->fitShownScreen();
    const QPixmap after = windowPictureOf(incoming);
    // While the pictures move, the stack shows nothing of its own.
    stack_->setCurrentWidget(blankPage_);
    transition_ = new Transition(stack_, before, after, [this, incoming] {
        Transition* done = transition_;
        transition_ = nullptr;
        if (done != nullptr) {
            done->hide();
            done->deleteLater();
        }
        stack_->setCurrentWidget(incoming);
        if (isVisible()) focusHeading();
    });
    transition_->setGeometry(stack_->rect());
    transition_->start();
    incoming->stepShown();
}

void OnboardingWindow::focusHeading() {
    if (transition_ != nullptr) return; // the title takes the focus once its screen is live
    auto* heading = currentScreen()->findChild<QLabel*>(QString::fromUtf8(onboardingTitleObjectName));
    if (heading == nullptr || !heading->isVisible()) return;
    heading->setFocus(Qt::OtherFocusReason);
    // The step is read from its top, whatever scrolled the area meanwhile.
    if (scroll_ != nullptr) scroll_->verticalScrollBar()->setValue(0);
    QAccessibleEvent focused(heading, QAccessible::Focus);
    QAccessible::updateAccessibility(&focused);
}

void OnboardingWindow::closeCompleted() {
    closingCompleted_ = true;
    close();
}

void OnboardingWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.appeared();
    currentScreen()->stepShown();
    refresh();
}

void OnboardingWindow::hideEvent(QHideEvent* event) { QWidget::hideEvent(event); }

void OnboardingWindow::closeEvent(QCloseEvent* event) {
    if (!closingCompleted_) {
        if (!model_.closeButtonEnabled() || (mayClose_ && !mayClose_())) {
            event->ignore();
            // The desktop may still offer a close button; a refusal says why.
            if (!model_.closeButtonEnabled()) closeNotice_->show();
            return;
        }
    }
    if (transition_ != nullptr) transition_->finishNow();
    currentScreen()->stepHidden();
    model_.disappeared();
    event->accept();
}

void OnboardingWindow::keyPressEvent(QKeyEvent* event) {
    // A screen taller than the step area is read to its end from the keyboard: the keys a control
    // leaves unused scroll the area (it shows no scroll bar).
    QScrollBar* bar = scroll_ != nullptr ? scroll_->verticalScrollBar() : nullptr;
    if (bar == nullptr || bar->maximum() == 0 || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_End: bar->triggerAction(QAbstractSlider::SliderToMaximum); break;
    case Qt::Key_Home: bar->triggerAction(QAbstractSlider::SliderToMinimum); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void OnboardingWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    backdrop_->setGeometry(rect());
    backdrop_->lower();
    content_->setGeometry(rect());
    if (transition_ != nullptr) transition_->setGeometry(stack_->rect());
    if (edgeFade_ != nullptr) edgeFade_->follow();
}

bool OnboardingWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == DesignStyle::environmentChangeEvent() || DesignStyle::isRestyleEvent(event)) {
        const bool reduce = OnboardingViewSupport::reduceMotionOf(this);
        if (reduce != model_.reduceMotion()) model_.setReduceMotion(reduce);
        const OnboardingPalette palette = OnboardingViewSupport::paletteOf(this);
        if (!(palette == palette_)) {
            palette_ = palette;
            restyle();
        }
    }
    return handled;
}

void OnboardingWindow::restyle() {
    if (backdrop_ == nullptr) return;
    backdrop_->setOnboardingPalette(palette_);
    for (auto* screen : screens_) {
        if (screen != nullptr) screen->setOnboardingPalette(palette_);
    }
    dots_->setOnboardingPalette(palette_);
    back_->setOnboardingPalette(palette_);
    quiet_->setOnboardingPalette(palette_);
    primary_->setOnboardingPalette(palette_);
    FontSpec noticeFont;
    noticeFont.fixedPointSize = 11;
    termsNotice_->setFont(DesignStyle::font(noticeFont));
    QPalette colours = termsNotice_->palette();
    colours.setColor(QPalette::WindowText, OnboardingViewSupport::qColor(palette_.muted));
    colours.setColor(QPalette::Link, OnboardingViewSupport::qColor(palette_.accent));
    termsNotice_->setPalette(colours);
    termsNotice_->setText(windowTermsNoticeHtml(palette_));
    closeNotice_->setFont(DesignStyle::font(noticeFont));
    QPalette noticeColours = closeNotice_->palette();
    noticeColours.setColor(QPalette::WindowText, OnboardingViewSupport::qColor(palette_.amberText));
    closeNotice_->setPalette(noticeColours);
}

} // namespace velmora
