/*
 * Works out, from values handed in on each call, whether the create-account button is off, which
 * hints show and how the consent sentence is put together. Nothing is kept between calls, so the
 * methods can run in any order. The length limit and the submit check both come from the shared
 * create-account validation, and the consent wording and links from the terms constants.
 */
#include "app/account/AccountMasterPasswordForm.hpp"

#include "app/account/AccountCreateFormValidation.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

bool AccountMasterPasswordForm::isCreatePasswordDisabled(const Inputs& inputs) {
    if (inputs.signupBusy) return true;
    return !AccountCreateFormValidation::canSubmit(inputs.email, inputs.password, inputs.confirmPassword);
}

std::string AccountMasterPasswordForm::lengthHint() {
    return "Master password must be at least " + std::to_string(AccountCreateFormValidation::minimumPasswordLength) +
           " characters.";
}

AccountMasterPasswordForm::Hints AccountMasterPasswordForm::hints(std::string_view password,
                                                                  std::string_view confirmPassword) {
    Hints hints;
    // An empty password gets no hint, so an untouched form stays quiet. Length is counted in
    // characters, not bytes: ten accented letters pass a minimum of 10.
    if (!password.empty() && Text::characterCount(password) < AccountCreateFormValidation::minimumPasswordLength) {
        hints.length = lengthHint();
    }
    // Canonical equivalence lets an "é" typed as one code point match an "e" followed by a
    // combining accent; a byte comparison would report a mismatch.
    hints.mismatch = !confirmPassword.empty() && !Text::canonicallyEquivalent(confirmPassword, password);
    return hints;
}

std::vector<std::string> AccountMasterPasswordForm::strengthUserInputs(std::string_view email) {
    return {AccountCreateFormValidation::emailLocalPart(email)};
}

std::string AccountMasterPasswordForm::TermsNotice::sentence() const {
    return leadIn + termsLinkLabel + conjunction + privacyLinkLabel + trailingPeriod;
}

AccountMasterPasswordForm::TermsNotice AccountMasterPasswordForm::termsNotice(const std::string& actionTitle) {
    TermsNotice notice;
    notice.leadIn = TermsAcceptance::leadIn(actionTitle);
    // The two-line arrangement's first line loses its spaces and tabs at both ends.
    notice.trimmedLeadIn = Text::trimmingSpaces(notice.leadIn);
    notice.termsLinkLabel = TermsAcceptance::termsLinkLabel;
    notice.termsURL = TermsAcceptance::termsURL;
    notice.conjunction = TermsAcceptance::conjunction;
    notice.privacyLinkLabel = TermsAcceptance::privacyLinkLabel;
    notice.privacyURL = TermsAcceptance::privacyURL;
    notice.trailingPeriod = TermsAcceptance::trailingPeriod;
    return notice;
}

} // namespace velmora
