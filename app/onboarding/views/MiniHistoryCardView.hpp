#pragma once

#include "app/onboarding/MiniHistoryCardModel.hpp"
#include "app/onboarding/OnboardingPalette.hpp"
#include "app/onboarding/views/OnboardingIllustrationPainting.hpp"

#include <QWidget>

class QPaintEvent;
class QShowEvent;
class QHideEvent;

namespace velmora {

class Executor;
class OnboardingIllustrationFrames;

// The smart-history step's five-clip miniature of the history (340 wide, with its shadow): the
// rows drop in one after another, then the API key blurs, turns into its masked form with a lock
// and the change is announced through `announce`. Everything is shown and masked from the first
// frame under reduce motion. Leaving the step cancels the beats still pending.
class MiniHistoryCardView : public QWidget {
    Q_OBJECT
public:
    MiniHistoryCardView(Executor& main, const OnboardingPalette& palette, bool reduceMotion,
                        MiniHistoryCardModel::Announce announce, QWidget* parent = nullptr);
    ~MiniHistoryCardView() override;

    void setOnboardingPalette(const OnboardingPalette& palette);
    const MiniHistoryCardModel& model() const { return model_; }

    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void fitToCard();
    double headerHeight() const;
    double rowHeight() const;
    QRectF rowRect(std::size_t index) const;
    void paintRow(QPainter& painter, const QRectF& rect, const MiniHistoryRowLook& look);

    OnboardingPalette palette_;
    MiniHistoryCardModel model_;
    OnboardingIllustrationFrames* frames_;
    OnboardingIllustrationPainting::CardShadow shadow_;
    // The header's and rows' room above and below their line (less on a tight screen).
    double rowInset_;
};

} // namespace velmora
