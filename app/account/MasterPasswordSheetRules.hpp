#pragma once

#include "app/account/AccountCodeStep.hpp"
#include "app/account/AccountRecoveryKitModel.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The rules of the sheet that adds a master password to an account without one, or changes the
// one it has. The mode, the busy flag, the e-mailed code step of the add mode and the error are
// the models', read anew on every update; the sheet keeps only the four texts typed.
struct MasterPasswordSheetRules {
    MasterPasswordSheetRules() = delete;

    static constexpr const char* changeTitle = "Change Master Password";
    static constexpr const char* addTitle = "Add a Master Password";
    static constexpr const char* changeExplanation =
        "Your vault is re-wrapped under the new password. Nothing already synced becomes unreadable, and your "
        "Emergency Kit keeps working.";
    static constexpr const char* currentPasswordTitle = "Current master password";
    static constexpr const char* newPasswordTitle = "New master password";
    static constexpr const char* confirmPasswordTitle = "Confirm new master password";
    static constexpr const char* codePrompt =
        "Enter the verification code sent to your email to finish adding a master password.";
    static constexpr const char* codePlaceholder = "6-digit code";
    static constexpr const char* changeButtonTitle = "Change Password";
    static constexpr const char* addButtonTitle = "Add Password";
    static constexpr const char* cancelTitle = "Cancel";

    // The keys of the texts that depend on the vault key's backup; each is its own fallback.
    static constexpr const char* addExplanationKey = "account.master_password.add_explanation";
    static constexpr const char* addExplanationBackupOnKey = "account.master_password.add_explanation.backup_on";
    static constexpr const char* addingPasswordBackupOnKey = "account.icloud_key_backup.adding_password";
    static constexpr const char* addingPasswordBackupOffKey = "account.icloud_key_backup.adding_password.backup_off";

    // The text of one of the keys above; a key without a text is shown as itself.
    static std::string localized(std::string_view key);

    // The add mode's explanation: the backup-on text only when the backup is known to be usable
    // and on, the plain one otherwise.
    static std::string addExplanation(std::optional<bool> available, bool backupOn);
    // The note on the backup under the explanation: never in change mode, never unless the backup
    // is known to be usable.
    static std::optional<std::string> backupNote(bool isChange, std::optional<bool> available, bool backupOn);
    static std::string explanation(bool isChange, std::optional<bool> available, bool backupOn);

    // The address the new password's strength is judged against: the kit's when a kit is on show
    // (empty when it withholds one), else the account's.
    static std::string strengthEmail(const std::optional<AccountRecoveryKitModel::RecoveryKitAddress>& kitAddress,
                                     const std::string& email);
    static std::vector<std::string> strengthUserInputs(const std::string& strengthEmail);

    // The code section shows in add mode once a code was asked for.
    static bool showsCodeSection(bool isChange, const AccountCodeStep& keysStep) {
        return !isChange && keysStep.kind != AccountCodeStep::Kind::idle;
    }

    struct Inputs {
        bool isChange = false; // the account has a master password
        bool busy = false;     // masterPasswordBusy
        AccountCodeStep keysStep{};
        std::string currentPassword{};
        std::string newPassword{};
        std::string confirmPassword{};
        std::string verificationCode{};
        std::string strengthEmail{};
    };

    // Not while busy; in change mode not without the current password; only for a new password
    // the shared rule accepts; in add mode, once a code was asked for, only with a code that can
    // be sent (a first press without a code sends the add request, which may ask for one).
    static bool canSubmit(const Inputs& inputs);
};

} // namespace velmora
