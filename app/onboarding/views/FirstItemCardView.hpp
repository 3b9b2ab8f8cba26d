#pragma once

#include "app/onboarding/FirstItemCardModel.hpp"
#include "app/onboarding/OnboardingPalette.hpp"
#include "app/onboarding/views/OnboardingIllustrationPainting.hpp"

#include <QWidget>

class QPaintEvent;
class QShowEvent;
class QHideEvent;

namespace velmora {

class Executor;
class OnboardingIllustrationFrames;

// The finish step's card of the user's first item (300 wide, with its shadow): the newest clip of
// the history as it comes on screen, a secret masked under an amber "SECRET" badge, or an
// invitation to copy something; it drops into place 0.3 s after it appears. Every appearance
// asks the history again and tells `onSnapshot` whether it found text. The widget keeps room
// above the card for the 14 points it falls.
class FirstItemCardView : public QWidget {
    Q_OBJECT
public:
    FirstItemCardView(Executor& main, NewestHistoryClip newest, const OnboardingPalette& palette, bool reduceMotion,
                      FirstItemCardModel::OnSnapshot onSnapshot = {}, QWidget* parent = nullptr);
    ~FirstItemCardView() override;

    void setOnboardingPalette(const OnboardingPalette& palette);
    const FirstItemCardModel& model() const { return model_; }

    // The card's rectangle at rest, in the widget.
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    double cardHeight() const;
    void relayout();

    OnboardingPalette palette_;
    FirstItemCardModel model_;
    OnboardingIllustrationFrames* frames_;
    OnboardingIllustrationPainting::CardShadow shadow_;
};

} // namespace velmora
