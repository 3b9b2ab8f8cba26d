#pragma once

#include "app/onboarding/OnboardingPalette.hpp"
#include "app/onboarding/OnboardingScreenTexts.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace velmora {

// "Share" or "Not now": a small capsule with the kit's press style and no surface of its own.
// Selected: a checkmark before the title, `heading` text on `chipFill`, outlined in `accent`;
// otherwise `muted` text on `card`, outlined in `accent` under the pointer and `cardLine`
// otherwise. Space presses it when it has focus.
class OnboardingSharingButton : public OnboardingPressableButton {
    Q_OBJECT
public:
    OnboardingSharingButton(const QString& title, const OnboardingPalette& palette, bool isSelected,
                            std::function<void()> action, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // What the capsule is drawn with now.
    QColor labelColor() const;
    QColor capsuleFill() const;
    QColor capsuleOutline() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter& painter, const QRectF& bounds) override;

private:
    bool selected_;
};

// One question of the sharing card: its title (a heading), "Share" and "Not now", and the
// detail under them. The answer comes from the owner; a press reports true or false and selects
// nothing by itself.
class OnboardingSharingRow : public QWidget {
    Q_OBJECT
public:
    OnboardingSharingRow(const OnboardingPalette& palette, const OnboardingSharingStep::Question& question,
                         std::optional<bool> choice, std::function<void(bool)> onChoose, QWidget* parent = nullptr);

    void setChoice(std::optional<bool> choice);
    void setOnboardingPalette(const OnboardingPalette& palette);
    const std::string& identifier() const { return identifier_; }
    OnboardingSharingButton* shareButton() const { return share_; }
    OnboardingSharingButton* notNowButton() const { return notNow_; }

private:
    std::string identifier_;
    QLabel* title_;
    QLabel* detail_;
    OnboardingSharingButton* share_;
    OnboardingSharingButton* notNow_;
};

// The sharing step's card: one row per question the build asks, a divider between two, in a
// card at most 448 wide. With no question it is hidden. It stores nothing: each press goes to
// the row's handler.
class OnboardingSharingCard : public QWidget {
    Q_OBJECT
public:
    struct Row {
        OnboardingSharingStep::Question question;
        std::optional<bool> choice;
        std::function<void(bool)> onChoose;
    };

    explicit OnboardingSharingCard(const OnboardingPalette& palette, QWidget* parent = nullptr);

    // Rebuilds the rows when the questions change; otherwise only their answers are updated
    // (the keyboard focus stays where it is).
    void setRows(std::vector<Row> rows);
    void setOnboardingPalette(const OnboardingPalette& palette);
    const std::vector<OnboardingSharingRow*>& rows() const { return rows_; }
    OnboardingCard* card() const { return card_; }

private:
    OnboardingPalette palette_;
    OnboardingCard* card_;
    QVBoxLayout* stack_;
    std::vector<OnboardingSharingStep::Question> questions_;
    std::vector<OnboardingSharingRow*> rows_;
    std::vector<QWidget*> dividers_;
};

} // namespace velmora
