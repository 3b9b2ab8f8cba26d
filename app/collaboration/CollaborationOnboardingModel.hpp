#pragma once

#include "app/onboarding/OnboardingMotion.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class Executor;
class UserDefaults;

// The collaboration introduction without its widgets: four pages (three introduction pages, then
// the setup form), the progress row, the navigation row and the setup form with its validation.
// Completing stores only the notifications choice and closes the sheet; the name and address are
// checked but neither kept nor sent anywhere.
//
// Created afresh for every presentation and used on the main executor only. The widget is told
// of every change through `observeChanges`, before the change takes effect.
class CollaborationOnboardingModel {
public:
    static constexpr int totalPages = 4;
    static constexpr const char* notificationsEnabledKey = "collaborationNotificationsEnabled";

    enum class Page { welcome, features, security, setup };

    struct Environment {
        Executor* main = nullptr;         // required
        UserDefaults* defaults = nullptr; // required: the standard store
        // Closes the sheet; none: nothing to close.
        std::function<void()> dismiss{};
    };

    // The page area's page for a page index: 0 to 2 the introduction, anything else the form.
    static Page pageFor(int index);

    // The navigation row under the page area.
    struct NavigationRow {
        enum class Primary { next, completeSetup };
        bool showsBack = false; // "Back"
        Primary primary = Primary::next;
        std::string primaryTitle; // "Next" or "Complete Setup"
        bool primaryEnabled = true;
        double primaryOpacity = 1.0; // 0.45 for a disabled "Complete Setup"
        bool operator==(const NavigationRow&) const = default;
    };
    static NavigationRow navigationRow(int index, bool canCompleteSetup);

    // How a page change is drawn: the animation (none with reduce motion) and the transition.
    struct PageChange {
        enum class Transition { fade, slideFromTrailing };
        std::optional<OnboardingAnimation> animation;
        Transition transition = Transition::slideFromTrailing;
        bool operator==(const PageChange&) const = default;
    };
    static PageChange pageChange(bool reduceMotion);

    // The form may be completed: a name and an address that are not blank, the terms agreed to,
    // and the address, as typed, of the form local@domain.tld (a final label of two or more
    // letters A to Z).
    static bool canCompleteSetup(const std::string& name, const std::string& email, bool agreeToTerms);
    // The address rule alone, on the text as typed.
    static bool isEmailAddress(const std::string& email);

    explicit CollaborationOnboardingModel(Environment environment);

    [[nodiscard]] ObservationToken observeChanges(std::function<void()> observer) {
        return changes_.observe(std::move(observer));
    }

    int currentPage() const { return currentPage_; }
    Page page() const { return pageFor(currentPage_); }
    const std::string& userName() const { return userName_; }
    const std::string& userEmail() const { return userEmail_; }
    bool agreeToTerms() const { return agreeToTerms_; }
    bool enableNotifications() const { return enableNotifications_; }
    bool isSettingUp() const { return isSettingUp_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }

    void setUserName(std::string name);
    void setUserEmail(std::string email);
    void setAgreeToTerms(bool agree);
    void setEnableNotifications(bool enable);
    // The alert's "OK".
    void clearError();

    bool canCompleteSetup() const { return canCompleteSetup(userName_, userEmail_, agreeToTerms_); }
    NavigationRow navigationRow() const { return navigationRow(currentPage_, canCompleteSetup()); }

    // "Back": one page back from pages 1 to 3; nothing on the first page.
    void back();
    // "Next": one page on from pages 0 to 2; nothing on the form.
    void next();
    // "Complete Setup": shows the overlay, stores the notifications choice, gives up the main
    // executor once, then clears the overlay and closes the sheet. Does nothing while the form
    // cannot be completed (its button is disabled then).
    Task<void> completeSetup();

private:
    void announce() const { changes_.announce(); }
    // The rest of completing, after the overlay is up; stops when the model is gone by then.
    static Task<void> finishSetup(CollaborationOnboardingModel* model, std::weak_ptr<const int> life, Executor* main);

    // Dies with the model, so that a setup task outliving the sheet touches nothing.
    std::shared_ptr<const int> life_ = std::make_shared<const int>(0);

    Environment environment_;
    ChangeAnnouncer changes_;
    int currentPage_ = 0;
    std::string userName_;
    std::string userEmail_;
    bool agreeToTerms_ = false;
    bool enableNotifications_ = true;
    bool isSettingUp_ = false;
    std::optional<std::string> errorMessage_;
};

} // namespace velmora
