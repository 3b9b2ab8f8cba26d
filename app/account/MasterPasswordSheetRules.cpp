/*
 * Decides what the sheet shows and when it may be submitted, as functions of their arguments
 * alone, so the same inputs give the same answer. explanation() splits on the mode: change mode
 * has one fixed text, add mode goes through addExplanation() and localized() to a table of texts.
 * canSubmit() takes the strength address as an input and does not work it out, so the caller has
 * to supply it.
 */
#include "app/account/MasterPasswordSheetRules.hpp"

#include "app/account/AccountCodeStep.hpp"
#include "app/account/AccountCreateFormValidation.hpp"
#include "app/account/AccountMasterPasswordForm.hpp"

#include <map>

namespace velmora {

namespace MasterPasswordSheetTexts {

// The English texts behind the keys. None of them names the cloud keychain: this desktop has
// none, and the two backup notes are never shown here.
const std::map<std::string_view, std::string_view>& masterPasswordSheetTexts() {
    // Built on the first call and kept for the life of the program. The keys are views, not
    // copies, so an entry's key has to refer to text that lives as long, as the string constants
    // of the header do.
    static const std::map<std::string_view, std::string_view> texts = {
        {MasterPasswordSheetRules::addExplanationKey,
         "With a master password you can sign in on another computer with it and your Secret Key, without your "
         "Emergency Kit. Your vault is re-wrapped under the new password, and a new Emergency Kit with your Secret "
         "Key follows."},
        {MasterPasswordSheetRules::addExplanationBackupOnKey,
         "With a master password you can sign in on another computer with it and your Secret Key. Your vault is "
         "re-wrapped under the new password, a new Emergency Kit with your Secret Key follows, and the backup of your "
         "account key stays on."},
        {MasterPasswordSheetRules::addingPasswordBackupOnKey,
         "The backup of your account key stays on; your other computers can still open your vault with it."},
        {MasterPasswordSheetRules::addingPasswordBackupOffKey,
         "The backup of your account key stays off; your master password and Emergency Kit open your vault."},
    };
    return texts;
}

} // namespace MasterPasswordSheetTexts

std::string MasterPasswordSheetRules::localized(std::string_view key) {
    const auto& texts = MasterPasswordSheetTexts::masterPasswordSheetTexts();
    // The map compares the characters of the views, not their addresses, so a key built at run
    // time finds its text too.
    const auto found = texts.find(key);
    return std::string(found == texts.end() ? key : found->second);
}

std::string MasterPasswordSheetRules::addExplanation(std::optional<bool> available, bool backupOn) {
    // `available` has three states, and comparing with an optional holding true puts "not known"
    // and "known to be unusable" together. Testing the optional itself would only ask whether it
    // holds a value: available = false with backupOn = true would then wrongly pick the backup-on
    // text.
    return localized(available == std::optional<bool>(true) && backupOn ? addExplanationBackupOnKey
                                                                        : addExplanationKey);
}

std::optional<std::string> MasterPasswordSheetRules::backupNote(bool isChange, std::optional<bool> available,
                                                                bool backupOn) {
    if (isChange || available != std::optional<bool>(true)) return std::nullopt;
    return localized(backupOn ? addingPasswordBackupOnKey : addingPasswordBackupOffKey);
}

std::string MasterPasswordSheetRules::explanation(bool isChange, std::optional<bool> available, bool backupOn) {
    return isChange ? std::string(changeExplanation) : addExplanation(available, backupOn);
}

std::string MasterPasswordSheetRules::strengthEmail(
    const std::optional<AccountRecoveryKitModel::RecoveryKitAddress>& kitAddress, const std::string& email) {
    // A withheld address gives an empty string and does not fall back to `email`; the fallback is
    // for when there is no kit at all.
    if (!kitAddress) return email;
    if (kitAddress->kind == AccountRecoveryKitModel::RecoveryKitAddress::Kind::withheld) return {};
    return kitAddress->address;
}

std::vector<std::string> MasterPasswordSheetRules::strengthUserInputs(const std::string& strengthEmail) {
    return AccountMasterPasswordForm::strengthUserInputs(strengthEmail);
}

bool MasterPasswordSheetRules::canSubmit(const Inputs& inputs) {
    if (inputs.busy) return false;
    if (inputs.isChange && inputs.currentPassword.empty()) return false;
    if (!AccountCreateFormValidation::canSetMasterPassword(inputs.newPassword, inputs.confirmPassword,
                                                           inputs.strengthEmail)) {
        return false;
    }
    // Change mode ends here, so a code step or typed code left in the inputs has no influence on
    // it.
    if (inputs.isChange) return true;
    // Idle means no code was asked for yet, so an empty verificationCode must not block the press;
    // in other states the code step decides.
    if (inputs.keysStep.kind == AccountCodeStep::Kind::idle) return true;
    return AccountCodeStep::canSubmit(inputs.verificationCode, inputs.keysStep);
}

} // namespace velmora
