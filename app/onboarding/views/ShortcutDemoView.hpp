#pragma once

#include "app/onboarding/OnboardingPalette.hpp"
#include "app/onboarding/ShortcutDemoModel.hpp"
#include "app/onboarding/views/OnboardingIllustrationPainting.hpp"

#include <QWidget>

class QPaintEvent;

namespace velmora {

class Executor;
class OnboardingIllustrationFrames;

// The keyboard step's miniature of the history popup: three clips, the first selected, on a card
// 250 wide with its shadow. Hidden until `setOpen(true)` (the popup shortcut was pressed), then it
// rises into view; shown and still under reduce motion. The widget keeps room around the card for
// the shadow and the 8 points it rises.
class ShortcutDemoView : public QWidget {
    Q_OBJECT
public:
    ShortcutDemoView(Executor& main, const OnboardingPalette& palette, bool reduceMotion, bool isOpen = false,
                     QWidget* parent = nullptr);
    ~ShortcutDemoView() override;

    void setOpen(bool isOpen);
    void setOnboardingPalette(const OnboardingPalette& palette);
    const ShortcutDemoModel& model() const { return model_; }

    // The card's rectangle at rest, in the widget.
    QRectF cardRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    double cardHeight() const;
    double rowHeight() const;
    QRectF rowRect(std::size_t index) const;
    void updateAccessibility();

    OnboardingPalette palette_;
    ShortcutDemoModel model_;
    OnboardingIllustrationFrames* frames_;
    OnboardingIllustrationPainting::CardShadow shadow_;
};

} // namespace velmora
