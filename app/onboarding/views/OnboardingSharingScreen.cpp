/*
 * Lays out the sharing step and keeps it in line with the flow model. The constructor builds the
 * vault mark, title, card and footnote, then fills them through refresh, which reads questions,
 * answers and footnote text from the model. A press in the card goes straight to the model's
 * answer methods, and the screen keeps no copy of the answer.
 */
#include "app/onboarding/views/OnboardingSharingScreen.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/OnboardingFlowModel.hpp"
#include "app/onboarding/views/OnboardingSharingCard.hpp"
#include "app/onboarding/views/OnboardingScreenParts.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr int sharingFootnoteWidth = 448;
// Identifies the usage question; refresh treats every question with another identifier as the
// crash report one, so a third kind would need its own case there.
constexpr const char* sharingUsageStem = "onboarding.sharing.usage";

// The footnote: the row subtitle's colour and fitting at 11 points.
void styleSharingFootnote(QLabel* footnote, const OnboardingPalette& palette) {
    // The shared style goes on first so that the font and colour set below have the last word, and
    // the fitting comes last so that it works with the final font.
    applyOnboardingTextStyle(footnote, OnboardingTextStyle::rowSubtitle, palette);
    footnote->setFont(DesignStyle::font(FontSpec{std::nullopt, 11, FontWeight::regular, false}));
    QPalette colours = footnote->palette();
    colours.setColor(QPalette::WindowText, OnboardingViewSupport::qColor(palette.muted));
    footnote->setPalette(colours);
    fitOnboardingText(footnote);
}

} // namespace

OnboardingSharingScreen::OnboardingSharingScreen(OnboardingFlowModel& model, const OnboardingPalette& palette,
                                                 QWidget* parent)
    : OnboardingStepScreen(model, palette, parent) {
    setObjectName(QStringLiteral("onboarding.screen.sharing"));
    illustration_ = makeOnboardingStillVaultMark(model.mainExecutor());
    auto [content, column] = makeOnboardingStepColumn(8);
    title_ = makeOnboardingStepTitle(QString::fromUtf8(OnboardingSharingStep::title), OnboardingTextStyle::screenTitle,
                                     palette, content);
    column->addWidget(title_);
    card_ = new OnboardingSharingCard(palette, content);
    column->addWidget(card_);
    footnote_ = makeOnboardingText(QString(), OnboardingTextStyle::rowSubtitle, palette, sharingFootnoteWidth, content);
    footnote_->setObjectName(QStringLiteral("onboarding.sharing.footnote"));
    styleSharingFootnote(footnote_, palette);
    column->addWidget(footnote_);

    layOutOnboardingScreen(this, illustration_, content, true);
    // Needs the card and the footnote to exist, so it ends the constructor.
    refresh();
}

void OnboardingSharingScreen::refresh() {
    std::vector<OnboardingSharingCard::Row> rows;
    for (auto& question : model().sharingQuestions()) {
        OnboardingSharingCard::Row row;
        const bool usage = question.identifier == sharingUsageStem;
        row.choice = usage ? model().sharing().usage : model().sharing().crashReports;
        if (usage) {
            // The handlers capture only the screen and look up the model when pressed. They stay
            // right when the card keeps its existing rows and ignores the new handlers.
            row.onChoose = [this](bool share) { model().answerUsage(share); };
        } else {
            row.onChoose = [this](bool send) { model().answerCrashReports(send); };
        }
        // The identifier has to be compared before this move, which may leave the question empty.
        row.question = std::move(question);
        rows.push_back(std::move(row));
    }
    card_->setRows(std::move(rows));
    footnote_->setText(QString::fromStdString(model().sharingFootnote()));
    // The new text can need a different height, so the fit is redone after each change.
    fitOnboardingText(footnote_);
}

void OnboardingSharingScreen::setOnboardingPalette(const OnboardingPalette& palette) {
    OnboardingStepScreen::setOnboardingPalette(palette);
    applyOnboardingTextStyle(title_, OnboardingTextStyle::screenTitle, palette);
    card_->setOnboardingPalette(palette);
    // Sets the 11 point font again too, since it reapplies the whole footnote style and not just
    // the colour.
    styleSharingFootnote(footnote_, palette);
}

} // namespace velmora
