#pragma once

#include "app/onboarding/OnboardingPalette.hpp"

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;

namespace velmora {

class CollaborationOnboardingModel;
class VLSwitch;

// The introduction's last page, the setup form: "Let's Get Started", the name and address fields
// with their hints, the two switches and the notice box, scrolling when the room is short. The
// fields and switches write to the model as the user edits; `refresh` shows the model's values.
class CollaborationSetupPage : public QWidget {
    Q_OBJECT
public:
    CollaborationSetupPage(CollaborationOnboardingModel& model, const OnboardingPalette& palette,
                           QWidget* parent = nullptr);

    void refresh();
    void setOnboardingPalette(const OnboardingPalette& palette);

    QLineEdit* nameField() const { return name_; }
    QLineEdit* emailField() const { return email_; }
    VLSwitch* notificationsSwitch() const { return notifications_; }
    VLSwitch* termsSwitch() const { return terms_; }

private:
    CollaborationOnboardingModel& model_;
    QLabel* title_;
    QLineEdit* name_;
    QLineEdit* email_;
    VLSwitch* notifications_;
    VLSwitch* terms_;
    QWidget* notice_;
    std::vector<QLabel*> headings_; // "Your Name", "Email Address", "Preferences"
    std::vector<QLabel*> hints_;    // under the two fields
    std::vector<QLabel*> toggleLabels_;
    QLabel* important_;
    std::vector<QLabel*> noticeLines_;
};

} // namespace velmora
