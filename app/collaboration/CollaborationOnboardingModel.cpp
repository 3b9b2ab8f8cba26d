/*
 * Runs the collaboration introduction as a small state machine: back() and next() move the page
 * index, the setters fill in the form, and completeSetup() finishes it. Static functions work out
 * the page, the navigation row and the form's validity from plain arguments, and the instance
 * versions feed them the current state. Each change is announced first and applied second, so an
 * observer that reads the model inside its callback still sees the old values.
 */
#include "app/collaboration/CollaborationOnboardingModel.hpp"

#include "app/collaboration/CollaborationPinboardPolicy.hpp"

#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <stdexcept>

namespace velmora {

CollaborationOnboardingModel::CollaborationOnboardingModel(Environment environment)
    : environment_(std::move(environment)) {
    if (environment_.main == nullptr) throw std::invalid_argument("CollaborationOnboardingModel needs main");
    if (environment_.defaults == nullptr) throw std::invalid_argument("CollaborationOnboardingModel needs defaults");
}

CollaborationOnboardingModel::Page CollaborationOnboardingModel::pageFor(int index) {
    switch (index) {
    case 0:
        return Page::welcome;
    case 1:
        return Page::features;
    case 2:
        return Page::security;
    // An index outside the range lands on the form too, though back() and next() keep the stored
    // index between 0 and 3.
    default:
        return Page::setup;
    }
}

CollaborationOnboardingModel::NavigationRow CollaborationOnboardingModel::navigationRow(int index,
                                                                                        bool canCompleteSetup) {
    NavigationRow row;
    row.showsBack = index > 0;
    // With four pages, indexes 0 to 2 get "Next" and return here with the enabled, opaque
    // defaults; the form's validity matters only at index 3.
    if (index < totalPages - 1) {
        row.primary = NavigationRow::Primary::next;
        row.primaryTitle = "Next";
        return row;
    }
    row.primary = NavigationRow::Primary::completeSetup;
    row.primaryTitle = "Complete Setup";
    row.primaryEnabled = canCompleteSetup;
    row.primaryOpacity = canCompleteSetup ? 1.0 : 0.45;
    return row;
}

CollaborationOnboardingModel::PageChange CollaborationOnboardingModel::pageChange(bool reduceMotion) {
    if (reduceMotion) return {std::nullopt, PageChange::Transition::fade};
    return {OnboardingMotion::pageSlide(), PageChange::Transition::slideFromTrailing};
}

// local@domain.tld, the whole text: a local part of letters, digits and "._%+-", one "@", a
// domain of letters, digits, "." and "-", then a final label of two or more ASCII letters after
// the last dot. Nothing may stand before or after, not even a line break.
bool CollaborationOnboardingModel::isEmailAddress(const std::string& email) {
    return CollaborationPinboardPolicy::isEmailAddress(email);
}

bool CollaborationOnboardingModel::canCompleteSetup(const std::string& name, const std::string& email,
                                                    bool agreeToTerms) {
    if (Text::trimmingSpacesAndNewlines(name).empty()) return false;
    if (Text::trimmingSpacesAndNewlines(email).empty()) return false;
    if (!agreeToTerms) return false;
    return isEmailAddress(email);
}

void CollaborationOnboardingModel::setUserName(std::string name) {
    // An equal value returns before announcing, so a widget that writes back the text it was just
    // given does not set off another round of updates.
    if (name == userName_) return;
    announce();
    userName_ = std::move(name);
}

void CollaborationOnboardingModel::setUserEmail(std::string email) {
    if (email == userEmail_) return;
    announce();
    userEmail_ = std::move(email);
}

void CollaborationOnboardingModel::setAgreeToTerms(bool agree) {
    if (agree == agreeToTerms_) return;
    announce();
    agreeToTerms_ = agree;
}

void CollaborationOnboardingModel::setEnableNotifications(bool enable) {
    if (enable == enableNotifications_) return;
    announce();
    enableNotifications_ = enable;
}

void CollaborationOnboardingModel::clearError() {
    if (!errorMessage_) return;
    announce();
    errorMessage_.reset();
}

void CollaborationOnboardingModel::back() {
    if (currentPage_ <= 0) return;
    announce();
    --currentPage_;
}

void CollaborationOnboardingModel::next() {
    if (currentPage_ >= totalPages - 1) return;
    announce();
    ++currentPage_;
}

Task<void> CollaborationOnboardingModel::completeSetup() { return finishSetup(this, life_, environment_.main); }

// Static, with the life token and executor passed by value: the coroutine frame holds its own
// copies, so they can be used after the model is destroyed. The raw model pointer may be followed
// only after a check of life.
Task<void> CollaborationOnboardingModel::finishSetup(CollaborationOnboardingModel* model, std::weak_ptr<const int> life,
                                                     Executor* main) {
    if (life.expired()) co_return;
    if (model->page() != Page::setup || !model->canCompleteSetup()) co_return;
    model->announce();
    model->isSettingUp_ = true;
    // Written before the suspension, so the choice is stored even if the model goes away during
    // the wait.
    model->environment_.defaults->set(notificationsEnabledKey, DefaultsValue(model->enableNotifications_));
    co_await sleepFor(*main, std::chrono::nanoseconds(0));
    // The model may have been destroyed while the coroutine was suspended, so the token is checked
    // again before the pointer is used.
    if (life.expired()) co_return;
    model->announce();
    model->isSettingUp_ = false;
    // Comes last because closing the sheet may destroy the model; nothing after this call uses it.
    if (model->environment_.dismiss) model->environment_.dismiss();
}

} // namespace velmora
