/*
 * Asks for usage consent through the shared click-only box and reduces the result to two outcomes.
 * Titles, roles and object names are paired by position, and the answer is found by object name
 * after the modal run.
 */
#include "app/diagnostics/views/UsageConsentAlertDialog.hpp"

#include "app/diagnostics/views/ClickOnlyAlertBox.hpp"

#include <QAbstractButton>
#include <QMessageBox>

namespace velmora {
namespace {

const char* const usageConsentButtonNames[] = {"usage-consent.share-button", "usage-consent.not-now-button"};

} // namespace

std::unique_ptr<QMessageBox> UsageConsentAlertDialog::make(const UsageConsentAlert& alert, QWidget* parent) {
    const QMessageBox::ButtonRole roles[] = {QMessageBox::AcceptRole, QMessageBox::RejectRole};
    std::vector<ClickOnlyAlertBox::Button> buttons;
    // At most two titles are used, which keeps the index inside both arrays.
    for (std::size_t i = 0; i < alert.buttons.size() && i < 2; ++i) {
        buttons.push_back({alert.buttons[i], roles[i], usageConsentButtonNames[i]});
    }
    // Index 1 makes the RejectRole button the Escape button.
    return ClickOnlyAlertBox::make("usage-consent.alert", alert.message, alert.informativeText, buttons, 1, parent);
}

UsageConsentAlertAnswer UsageConsentAlertDialog::answer(const QMessageBox& box) {
    const auto* clicked = box.clickedButton();
    if (clicked && clicked->objectName() == usageConsentButtonNames[0]) return UsageConsentAlertAnswer::first;
    // "Not now", Escape and a box closed without a click all end here, so only pressing the first
    // button counts as agreement.
    return UsageConsentAlertAnswer::other;
}

UsageConsentAlertAnswer UsageConsentAlertDialog::run(const UsageConsentAlert& alert, QWidget* parent) {
    auto box = make(alert, parent);
    ClickOnlyAlertBox::run(*box);
    return answer(*box);
}

UsageConsentAlertRunner UsageConsentAlertDialog::runner() {
    return [](const UsageConsentAlert& alert) { return run(alert); };
}

} // namespace velmora
