#pragma once

#include "app/onboarding/OnboardingPalette.hpp"
#include "app/onboarding/OnboardingScreenTexts.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"

#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace velmora {

// A radio row of the sync choice: the icon (a filled ring when selected, an empty one when not,
// a struck circle when the option is not available) beside the title and the wrapping detail,
// on `chipFill` in a rounded rectangle of radius 10 when selected. The whole row is the button,
// in the kit's press style with no surface. A row that is not available takes no click, no key
// and no focus; its detail says why and so does its tooltip.
class OnboardingSyncOptionRow : public OnboardingPressableButton {
    Q_OBJECT
public:
    OnboardingSyncOptionRow(const OnboardingPalette& palette, const OnboardingSyncStep::OptionRow& row,
                            std::function<void()> action, QWidget* parent = nullptr);

    void setRow(const OnboardingSyncStep::OptionRow& row);
    const OnboardingSyncStep::OptionRow& row() const { return row_; }
    bool isSelected() const { return row_.isSelected; }
    bool isAvailable() const { return row_.isAvailable; }
    // What is drawn now.
    QColor iconColor() const;
    QColor titleColor() const;
    // Invalid when the row has no background.
    QColor backgroundColor() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintContent(QPainter& painter, const QRectF& bounds) override;

private:
    QRectF textArea(const QRectF& bounds) const;

    OnboardingSyncStep::OptionRow row_;
    QFont titleFont_;
    QFont detailFont_;
};

// The sync step's card: one row per option the availability allows, in a card at most 448
// wide, named "Sync choice" for assistive technology. It writes nothing: a press of an
// available row goes to `onPress`, and the rows show what the owner passes back.
class OnboardingSyncChoiceCard : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingSyncChoiceCard(const OnboardingPalette& palette, QWidget* parent = nullptr);

    // New rows for the same options update the rows in place (focus stays); other options
    // rebuild them.
    void setRows(const std::vector<OnboardingSyncStep::OptionRow>& rows,
                 std::function<void(const OnboardingSyncStep::OptionRow&)> onPress);
    void setOnboardingPalette(const OnboardingPalette& palette);
    const std::vector<OnboardingSyncOptionRow*>& rows() const { return rows_; }
    OnboardingCard* card() const { return card_; }

    // The row's accessibility identifier.
    static QString identifierOf(OnboardingSyncChoice option);

private:
    OnboardingCard* card_;
    QVBoxLayout* stack_;
    std::vector<OnboardingSyncOptionRow*> rows_;
    std::function<void(const OnboardingSyncStep::OptionRow&)> onPress_;
};

} // namespace velmora
