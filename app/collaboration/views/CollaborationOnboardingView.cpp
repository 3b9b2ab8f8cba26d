/*
 * Shows the introduction sheet from the state held in the model. A press on a button calls the
 * model; its change notice reaches scheduleRefresh, and one event loop turn later refresh copies
 * the state into the widgets. shownIndex_ is the page the view has moved to and may trail the
 * model until that refresh, which calls showPage when the two differ. showPage either cuts or lays
 * a PageSlide of two pictures over the page area, with transition_ set for as long as it runs. The
 * backdrop, the content and the setting-up overlay lie over one another at full size and are
 * placed by hand in resizeEvent.
 */
#include "app/collaboration/views/CollaborationOnboardingView.hpp"

#include "app/collaboration/CollaborationOnboardingModel.hpp"
#include "app/collaboration/views/CollaborationFeaturesPage.hpp"
#include "app/collaboration/views/CollaborationSecurityPage.hpp"
#include "app/collaboration/views/CollaborationSetupPage.hpp"
#include "app/collaboration/views/CollaborationSheetSize.hpp"
#include "app/collaboration/views/CollaborationWelcomePage.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/OnboardingMotion.hpp"
#include "app/onboarding/views/OnboardingCardShadowView.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"
#include "app/onboarding/views/OnboardingViewSupport.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace velmora {

namespace {

// Used both as the overlay's visible text and as its accessible name, so the two cannot drift
// apart.
constexpr const char* settingUpText = "Setting up collaboration...";

// An indeterminate circular indicator in one colour: a three-quarter arc turning once a second.
class AccentSpinner : public QWidget {
public:
    explicit AccentSpinner(QWidget* parent) : QWidget(parent), turn_(new QVariantAnimation(this)) {
        setFixedSize(24, 24);
        turn_->setStartValue(0.0);
        turn_->setEndValue(360.0);
        turn_->setDuration(1000);
        turn_->setLoopCount(-1);
        // The new value is not stored: update() asks for a repaint, and paintEvent reads the angle
        // from turn_ itself.
        connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant&) { update(); });
    }
    void setColour(const QColor& colour) {
        colour_ = colour;
        update();
    }

protected:
    // The endless animation runs only while the spinner is visible. Hiding the overlay hides this
    // child too, which stops the repaints.
    void showEvent(QShowEvent*) override { turn_->start(); }
    void hideEvent(QHideEvent*) override { turn_->stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(colour_, 2.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const double angle = turn_->currentValue().toDouble();
        // QPainter counts angles in sixteenths of a degree, with positive ones counter-clockwise;
        // the minus makes the arc turn clockwise. At 90 degrees the start is -1440 and the span
        // 4320. The inset of 2 leaves room for half of the 2.6 wide pen, which would otherwise be
        // cut off at the edge.
        painter.drawArc(QRectF(2, 2, width() - 4, height() - 4), static_cast<int>(-angle * 16), 270 * 16);
    }

private:
    QVariantAnimation* turn_;
    QColor colour_;
};

// Black at 35 % over the whole sheet and, centred on it, a card with the indicator over
// "Setting up collaboration...". It takes the clicks meant for what lies under it.
class SettingUpOverlay : public QWidget {
public:
    SettingUpOverlay(const OnboardingPalette& palette, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("collaboration-onboarding.setting-up"));
        auto* inner = new QWidget;
        auto* column = new QVBoxLayout(inner);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(16);
        spinner_ = new AccentSpinner(inner);
        text_ = new QLabel(QString::fromUtf8(settingUpText), inner);
        text_->setFont(onboardingTextFont(15, FontWeight::semibold));
        column->addWidget(spinner_, 0, Qt::AlignHCenter);
        column->addWidget(text_, 0, Qt::AlignHCenter);
        card_ = new OnboardingCard(palette, inner, this);
        shadow_ = new OnboardingCardShadowView(card_, palette, DesignStyle::colorSchemeOf(parent));
        auto* layout = new QVBoxLayout(this);
        layout->addStretch(1);
        layout->addWidget(card_, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        setAccessibleName(QString::fromUtf8(settingUpText));
        // Comes last because it reaches through card_, shadow_, spinner_ and text_. It also gives
        // the spinner its first colour.
        setOnboardingPalette(palette);
    }
    void setOnboardingPalette(const OnboardingPalette& palette) {
        card_->setOnboardingPalette(palette);
        shadow_->setAppearance(palette, DesignStyle::colorSchemeOf(this));
        spinner_->setColour(OnboardingViewSupport::qColor(palette.accent));
        setOnboardingTextColour(text_, palette.heading);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // 0.35 * 255 is 89.25, cut to an alpha of 89.
        painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(0.35 * 255)));
    }

private:
    AccentSpinner* spinner_;
    QLabel* text_;
    OnboardingCard* card_;
    OnboardingCardShadowView* shadow_;
};

// Renders a page into a picture at the screen's pixel density: a 400 x 300 page at ratio 2 gives
// 800 x 600 pixels that still draw as 400 x 300. The transparent fill, with DrawChildren as the
// only render flag, leaves the page's own background out, so the backdrop shows through during a
// slide.
QPixmap pictureOf(QWidget* page) {
    const qreal ratio = page->devicePixelRatioF();
    QPixmap picture(page->size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    page->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

} // namespace

// The page change: both pages as pictures, the outgoing one moving out towards the leading edge
// while it fades, the incoming one coming in from the trailing edge while it appears, along the
// page curve.
class CollaborationOnboardingView::PageSlide : public QWidget {
public:
    PageSlide(QWidget* parent, QPixmap outgoing, QPixmap incoming, int direction, std::function<void()> done)
        : QWidget(parent), outgoing_(std::move(outgoing)), incoming_(std::move(incoming)), direction_(direction),
          done_(std::move(done)) {
        // The slide is only a picture, so mouse events pass through it to what lies below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const OnboardingAnimation& curve = OnboardingMotion::pageSlide();
        timeline_ = new QVariantAnimation(this);
        timeline_->setStartValue(0.0);
        timeline_->setEndValue(1.0);
        // The curve's duration is in seconds and the timeline's in milliseconds: 0.35 s would give
        // 350. Anything that truncates to 0 is raised to 1.
        timeline_->setDuration(std::max(1, static_cast<int>(curve.duration * 1000.0)));
        // The timeline runs evenly from 0 to 1; the curve turns the elapsed seconds into the eased
        // progress. The lambda holds its own copy of the curve.
        connect(timeline_, &QVariantAnimation::valueChanged, this, [this, curve](const QVariant& fraction) {
            progress_ = curve.progress(fraction.toDouble() * curve.duration);
            update();
        });
        connect(timeline_, &QVariantAnimation::finished, this, [this] { finishNow(); });
    }
    void start() {
        raise();
        show();
        timeline_->start();
    }
    // Ends the slide at its natural end or early, when showPage or the view's destructor calls it.
    // done_ is emptied before it is called, so a second call finds nothing to run and the callback
    // runs at most once.
    void finishNow() {
        timeline_->stop();
        if (auto done = std::exchange(done_, {})) done();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // A curve may run past its ends; the clamp keeps both opacity and position within the
        // slide.
        const double t = std::clamp(progress_, 0.0, 1.0);
        // With a width of 600, direction 1 and t at 0.25, the outgoing picture is at x = -150 with
        // opacity 0.75 and the incoming one at x = 450 with opacity 0.25. Direction -1 mirrors
        // both positions.
        const double distance = width() * direction_;
        painter.setOpacity(1 - t);
        painter.drawPixmap(QPointF(-distance * t, 0), outgoing_);
        painter.setOpacity(t);
        painter.drawPixmap(QPointF(distance * (1 - t), 0), incoming_);
    }

private:
    QPixmap outgoing_;
    QPixmap incoming_;
    // 1 when moving to a higher page index, -1 when moving to a lower one.
    int direction_;
    std::function<void()> done_;
    QVariantAnimation* timeline_;
    double progress_ = 0;
};

// Creates the model first, since the dots and the setup page are built from it, then reads motion
// and palette, which the child widgets take as they are made.
CollaborationOnboardingView::CollaborationOnboardingView(Executor& main, UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), main_(main) {
    setObjectName(QStringLiteral("collaboration-onboarding"));
    setAccessibleName(QStringLiteral("Shared Pinboards introduction"));
    CollaborationOnboardingModel::Environment environment;
    environment.main = &main;
    environment.defaults = &defaults;
    // The guarded pointer turns a call that comes after the view has gone into a no-op.
    environment.dismiss = [self = QPointer<CollaborationOnboardingView>(this)] {
        if (self) self->window()->close();
    };
    model_ = std::make_unique<CollaborationOnboardingModel>(std::move(environment));
    reduceMotion_ = OnboardingViewSupport::reduceMotionOf(this);
    palette_ = OnboardingViewSupport::paletteOf(this);

    backdrop_ = new OnboardingWarmBackgroundView(palette_, false, this);
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 18, 0, 0);
    column->setSpacing(0);

    dots_ = new OnboardingProgressDotsView(CollaborationOnboardingModel::totalPages, model_->currentPage(), palette_,
                                           reduceMotion_, content_);
    dots_->setObjectName(QStringLiteral("collaboration-onboarding.progress"));
    column->addWidget(dots_, 0, Qt::AlignHCenter);
    column->addSpacing(4);

    pages_ = new QStackedWidget(content_);
    pages_->setObjectName(QStringLiteral("collaboration-onboarding.pages"));
    pages_->setAutoFillBackground(false);
    welcome_ = new CollaborationWelcomePage(main, palette_, pages_);
    features_ = new CollaborationFeaturesPage(palette_, pages_);
    security_ = new CollaborationSecurityPage(main, palette_, reduceMotion_, pages_);
    setup_ = new CollaborationSetupPage(*model_, palette_, pages_);
    // An empty page shown in the stack while a slide runs, so that no real page is seen beneath
    // the moving pictures. It has no page index in shownPage.
    blank_ = new QWidget(pages_);
    for (QWidget* page : std::initializer_list<QWidget*>{welcome_, features_, security_, setup_, blank_}) {
        pages_->addWidget(page);
    }
    pages_->setCurrentWidget(welcome_);
    column->addWidget(pages_, 1);

    auto* bar = new QWidget(content_);
    bar->setObjectName(QStringLiteral("collaboration-onboarding.navigation"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(26, 18, 26, 18);
    row->setSpacing(12);
    back_ = new OnboardingGhostButton(
        QStringLiteral("Back"), palette_, [this] { model_->back(); }, bar);
    back_->setObjectName(QStringLiteral("collaboration-onboarding.back"));
    primary_ = new OnboardingPrimaryButton(
        QStringLiteral("Next"), palette_, [this] { primaryPressed(); }, bar);
    primary_->setObjectName(QStringLiteral("collaboration-onboarding.primary"));
    // Kept as a member so that refresh can change the opacity and primaryOpacity can read it back.
    // The button takes ownership in setGraphicsEffect.
    primaryDimming_ = new QGraphicsOpacityEffect(primary_);
    primaryDimming_->setOpacity(1.0);
    primary_->setGraphicsEffect(primaryDimming_);
    row->addWidget(back_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(primary_, 0, Qt::AlignVCenter);
    column->addWidget(bar);

    overlay_ = new SettingUpOverlay(palette_, this);
    overlay_->hide();

    // The size is set once the layers exist, because resizeEvent uses backdrop_, content_ and
    // overlay_ without a null check.
    setFixedSize(CollaborationSheetSize::width, CollaborationSheetSize::height);
    watch_ = model_->observeChanges([this] { scheduleRefresh(); });
    // The first pass is made directly rather than queued, so the buttons and dots match the model
    // before the sheet is shown.
    refresh();
}

// Drops the change notices, then ends a running slide while the members its callback uses are
// still alive. The child widgets go later, in the QWidget destructor.
CollaborationOnboardingView::~CollaborationOnboardingView() {
    watch_ = {};
    if (transition_ != nullptr) transition_->finishNow();
}

// Null again once the closed box has been deleted, because alert_ is a guarded pointer.
QMessageBox* CollaborationOnboardingView::errorAlert() const { return alert_.data(); }

double CollaborationOnboardingView::primaryOpacity() const { return primaryDimming_->opacity(); }

// Goes by shownIndex_, not by the stack's current widget: during a slide the stack holds blank_
// while this already gives the incoming page.
QWidget* CollaborationOnboardingView::shownPage() const {
    switch (CollaborationOnboardingModel::pageFor(shownIndex_)) {
    case CollaborationOnboardingModel::Page::welcome:
        return welcome_;
    case CollaborationOnboardingModel::Page::features:
        return features_;
    case CollaborationOnboardingModel::Page::security:
        return security_;
    case CollaborationOnboardingModel::Page::setup:
        return setup_;
    }
    // Reached only for a value that matches no case, as each case returns.
    return setup_;
}

// Folds several notices within one turn into a single refresh by means of refreshQueued_.
void CollaborationOnboardingView::scheduleRefresh() {
    // Told before the change: the state is read on the next turn of the event loop.
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [self = QPointer<CollaborationOnboardingView>(this)] {
        if (!self) return;
        // Cleared before the refresh, so that a change announced while it runs can queue another
        // one.
        self->refreshQueued_ = false;
        self->refresh();
    });
}

// Brings the widgets in line with the model. It can be run again without a change: the page, the
// title and the alert are each guarded against being redone.
void CollaborationOnboardingView::refresh() {
    const CollaborationOnboardingModel& model = *model_;
    if (model.currentPage() != shownIndex_) showPage(model.currentPage());
    setup_->refresh();

    const auto navigation = model.navigationRow();
    back_->setVisible(navigation.showsBack);
    const QString title = QString::fromStdString(navigation.primaryTitle);
    if (primary_->text() != title) {
        primary_->setText(title);
        primary_->setAccessibleName(title);
        primary_->updateGeometry();
    }
    primary_->setEnabled(navigation.primaryEnabled);
    primaryDimming_->setOpacity(navigation.primaryOpacity);
    // Handed over before setCurrent, so the dots know the motion setting when the current one
    // changes.
    dots_->setReduceMotion(reduceMotion_);
    dots_->setCurrent(model.currentPage());

    overlay_->setVisible(model.isSettingUp());
    if (model.isSettingUp()) overlay_->raise();

    // A box that is already up stops further refreshes from opening a second one for the same
    // error.
    if (model.errorMessage() && alert_ == nullptr) {
        auto* box = new QMessageBox(this);
        box->setObjectName(QStringLiteral("collaboration-onboarding.error"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setIcon(QMessageBox::Warning);
        box->setWindowTitle(QStringLiteral("Error"));
        box->setText(QStringLiteral("Error"));
        box->setInformativeText(QString::fromStdString(*model.errorMessage()));
        box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        // Without clearing the error, the first refresh after the box is deleted would find the
        // message still set and open it again.
        connect(box, &QMessageBox::finished, this, [this] { model_->clearError(); });
        alert_ = box;
        // open() returns at once, whereas exec() would run a nested event loop inside refresh.
        box->open();
    }
}

// Moves the view to the page at `index`, which refresh has found to differ from shownIndex_.
void CollaborationOnboardingView::showPage(int index) {
    // Finishing a running slide puts its target page into the stack and clears transition_, so the
    // new change starts from a settled page.
    if (transition_ != nullptr) transition_->finishNow();
    // Has to be read before shownIndex_ changes, since shownPage depends on it.
    QWidget* outgoing = shownPage();
    const int direction = index > shownIndex_ ? 1 : -1;
    shownIndex_ = index;
    QWidget* incoming = shownPage();
    // Renewed on each arrival, and before the picture is taken, so that the picture shows the new
    // seal.
    if (incoming == security_) security_->resetSeal(reduceMotion_);
    const auto change = CollaborationOnboardingModel::pageChange(reduceMotion_);
    // With no animation to run, or with the view off screen, the page is simply switched.
    if (!change.animation || !isVisible()) {
        pages_->setCurrentWidget(incoming);
        return;
    }
    const QPixmap before = pictureOf(outgoing);
    // The incoming page is made current before it is rendered, because the stack keeps its other
    // pages hidden.
    pages_->setCurrentWidget(incoming);
    const QPixmap after = pictureOf(incoming);
    pages_->setCurrentWidget(blank_);
    transition_ = new PageSlide(pages_, before, after, direction, [this, incoming] {
        // transition_ is cleared first, so isSliding is already false when the real page appears.
        // The slide is released with deleteLater because this callback runs inside its own
        // finishNow.
        PageSlide* done = std::exchange(transition_, nullptr);
        if (done != nullptr) {
            done->hide();
            done->deleteLater();
        }
        pages_->setCurrentWidget(incoming);
    });
    transition_->setGeometry(pages_->rect());
    transition_->start();
}

// One button serves both steps; what a press means is read from the model at that moment, not from
// the button's title.
void CollaborationOnboardingView::primaryPressed() {
    const auto navigation = model_->navigationRow();
    if (navigation.primary == CollaborationOnboardingModel::NavigationRow::Primary::next) {
        model_->next();
        return;
    }
    // The button's enabled state may be one event loop turn behind the model, so it is checked
    // again here.
    if (!navigation.primaryEnabled) return;
    auto setup = model_->completeSetup();
    // The setup runs on main_ and its result is not used here; progress and errors come back
    // through the model and refresh.
    spawn(main_, std::move(setup));
}

// The slide lies inside pages_, so it follows that widget's rectangle and not the view's.
void CollaborationOnboardingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    backdrop_->setGeometry(rect());
    backdrop_->lower();
    content_->setGeometry(rect());
    overlay_->setGeometry(rect());
    if (transition_ != nullptr) transition_->setGeometry(pages_->rect());
}

// Lets QWidget handle the event first, then reads the environment again. A changed motion setting
// is only stored, for the next refresh or page change; a changed palette is applied at once.
bool CollaborationOnboardingView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == DesignStyle::environmentChangeEvent() || DesignStyle::isRestyleEvent(event)) {
        reduceMotion_ = OnboardingViewSupport::reduceMotionOf(this);
        const OnboardingPalette palette = OnboardingViewSupport::paletteOf(this);
        if (!(palette == palette_)) {
            palette_ = palette;
            restyle();
        }
    }
    return handled;
}

void CollaborationOnboardingView::restyle() {
    // Until the constructor has made the backdrop there is nothing to restyle.
    if (backdrop_ == nullptr) return;
    backdrop_->setOnboardingPalette(palette_);
    dots_->setOnboardingPalette(palette_);
    back_->setOnboardingPalette(palette_);
    primary_->setOnboardingPalette(palette_);
    welcome_->setOnboardingPalette(palette_);
    features_->setOnboardingPalette(palette_);
    security_->setOnboardingPalette(palette_);
    setup_->setOnboardingPalette(palette_);
    // overlay_ is declared as a plain QWidget because its type is local to this source; the
    // constructor stores nothing else in it, so the cast holds.
    static_cast<SettingUpOverlay*>(overlay_)->setOnboardingPalette(palette_);
}

} // namespace velmora
