/*
 * Builds the trust step from a seal, a title, a card and a disclosure whose open state lives in
 * the model. A click on the disclosure button reaches the model through the toggled signal, and
 * refresh brings the model's state back to the button and the detail text. The seal is made anew
 * in the constructor and at each stepShown, while the other parts last as long as the screen.
 */
#include "app/onboarding/views/OnboardingTrustScreen.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/OnboardingControls.hpp"
#include "app/onboarding/OnboardingFlowModel.hpp"
#include "app/onboarding/views/OnboardingCardParts.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"
#include "app/onboarding/views/OnboardingScreenParts.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"
#include "app/onboarding/views/OnboardingTrustCard.hpp"
#include "app/onboarding/views/SecuritySealView.hpp"

#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace velmora {

namespace {
constexpr int trustDisclosureWidth = 430;
} // namespace

OnboardingTrustScreen::OnboardingTrustScreen(OnboardingFlowModel& model, const OnboardingPalette& palette,
                                             QWidget* parent)
    : OnboardingStepScreen(model, palette, parent) {
    setObjectName(QStringLiteral("onboarding.screen.trust"));
    illustration_ = new OnboardingIllustrationHolder("security-seal");
    holdNewSeal();

    auto [content, column] = makeOnboardingStepColumn(8, onboardingColumnWidth);
    title_ = makeOnboardingStepTitle(QString::fromUtf8(OnboardingTrustTexts::title), OnboardingTextStyle::screenTitle,
                                     palette, content);
    column->addWidget(title_, 0, Qt::AlignHCenter);
    card_ = new OnboardingTrustCard(palette, content);
    column->addWidget(card_);

    // "What this means", leading-aligned in a column of 430, its detail 4 below it.
    auto* disclosure = new QWidget(content);
    disclosure->setObjectName(QStringLiteral("onboarding.trust.disclosure"));
    // Room around it for the button's focus ring, which reaches beyond the button and would be cut
    // at the group's edge.
    const int ringRoom = DesignStyle::points(OnboardingFocusRing::outset);
    // The room is added on both sides and taken back by the margins below, so the contents keep
    // the full 430. With a room of 3, for example, the group is 436 wide.
    disclosure->setFixedWidth(DesignStyle::points(trustDisclosureWidth) + 2 * ringRoom);
    auto* disclosureLayout = new QVBoxLayout(disclosure);
    disclosureLayout->setContentsMargins(ringRoom, ringRoom, ringRoom, ringRoom);
    disclosureLayout->setSpacing(DesignStyle::points(4));
    disclosureButton_ = new OnboardingDisclosureButton(QString::fromUtf8(OnboardingTrustTexts::disclosureTitle), palette,
                                                       disclosure);
    disclosureButton_->setObjectName(QStringLiteral("onboarding.trust.disclosure.toggle"));
    // `this->model()` is written out because the constructor's parameter of the same name hides
    // the member function.
    connect(disclosureButton_, &QAbstractButton::toggled, this,
            [this](bool open) { this->model().setDisclosureExpanded(open); });
    disclosureLayout->addWidget(disclosureButton_, 0, Qt::AlignLeft);
    disclosureDetail_ = makeOnboardingText(QString::fromUtf8(OnboardingTrustTexts::disclosureText),
                                           OnboardingTextStyle::rowSubtitle, palette, trustDisclosureWidth, disclosure);
    // makeOnboardingText centres its labels; this one has to line up with the left edge of the
    // button above it.
    disclosureDetail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Hidden to begin with; the refresh that ends the constructor shows it if the model already
    // has the disclosure open.
    disclosureDetail_->setVisible(false);
    disclosureLayout->addWidget(disclosureDetail_);
    column->addWidget(centredInRow(disclosure, content));

    layOutOnboardingScreen(this, illustration_, content, true);
    refresh();
}

void OnboardingTrustScreen::stepShown() {
    // The seal plays each time the step is met.
    holdNewSeal();
}

void OnboardingTrustScreen::holdNewSeal() {
    // The palette and the reduce-motion setting are read on each call, so a new seal starts with
    // the values of that moment.
    illustration_->hold(new SecuritySealView(model().mainExecutor(), palette(), model().reduceMotion()));
}

// Null while the disclosure is closed, so a caller has to check the result.
QWidget* OnboardingTrustScreen::openedDetails() const {
    return model().disclosureExpanded() ? disclosureDetail_ : nullptr;
}

void OnboardingTrustScreen::refresh() {
    // The same open state as the welcome step's disclosure.
    const bool open = model().disclosureExpanded();
    {
        // setChecked emits toggled when the state changes, and the handler from the constructor
        // would then write to the model during a refresh. The blocker holds the signal back until
        // the end of this block, so refresh only reads the model.
        const QSignalBlocker quiet(disclosureButton_);
        disclosureButton_->setChecked(open);
    }
    disclosureButton_->update();
    disclosureDetail_->setVisible(open);
}

void OnboardingTrustScreen::setOnboardingPalette(const OnboardingPalette& palette) {
    OnboardingStepScreen::setOnboardingPalette(palette);
    applyOnboardingTextStyle(title_, OnboardingTextStyle::screenTitle, palette);
    // The cast relies on holdNewSeal, which puts nothing but a SecuritySealView into the holder. A
    // holder without an illustration is skipped.
    if (auto* seal = static_cast<SecuritySealView*>(illustration_->illustration())) seal->setOnboardingPalette(palette);
    card_->setOnboardingPalette(palette);
    disclosureButton_->setOnboardingPalette(palette);
    // Sets font, colour and size but not the alignment, so the detail stays at the left.
    applyOnboardingTextStyle(disclosureDetail_, OnboardingTextStyle::rowSubtitle, palette);
}

} // namespace velmora
