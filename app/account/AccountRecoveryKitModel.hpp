#pragma once

#include "app/account/AccountViewModelFields.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

// The Emergency Kit screen: every flow that ends with a new or re-issued Recovery Key hands it
// over here, and the account window and the settings show the kit step while recoveryKeyHex is
// set. Plain C++ on the main executor; the account flows that make kits hold it.
class AccountRecoveryKitModel {
public:
    // The address printed on an Emergency Kit: the account's, or withheld.
    struct RecoveryKitAddress {
        enum class Kind { account, withheld };
        Kind kind = Kind::withheld;
        std::string address{};
        // `account` with the text unchanged when it is present and not blank; else `withheld`.
        static RecoveryKitAddress of(const std::optional<std::string>& text);
        friend bool operator==(const RecoveryKitAddress&, const RecoveryKitAddress&) = default;
    };

    // What a kit on show follows: keys just made, or a recovery that gave the account a new Secret Key
    // and kept its Recovery Key (every earlier kit's Secret Key stopped working).
    enum class RecoveryKitOccasion { newKeys, secretKeyReplaced };

    AccountRecoveryKitModel() = default;
    AccountRecoveryKitModel(const AccountRecoveryKitModel&) = delete;
    AccountRecoveryKitModel& operator=(const AccountRecoveryKitModel&) = delete;

    // --- watched fields ---

    AccountModelState<std::optional<std::string>> recoveryKeyHex{};
    AccountModelState<std::optional<RecoveryKitAddress>> recoveryKitAddress{};
    AccountModelState<std::optional<std::string>> recoveryKitSecretKey{};
    AccountModelState<RecoveryKitOccasion> recoveryKitOccasion{RecoveryKitOccasion::newKeys};

    // --- operations ---

    // Puts a kit on show: the address, the Secret Key and the occasion first, the Recovery Key last.
    void showRecoveryKit(std::string hex, RecoveryKitAddress address, std::optional<std::string> secretKey,
                         RecoveryKitOccasion occasion = RecoveryKitOccasion::newKeys);
    // The user has kept the kit: the screen closes and forgets it, and `onKept` (if set) is told.
    void acknowledgeRecoveryKey();
    // Told each time the user keeps a kit on show (an owed kit is settled then).
    void setOnKept(std::function<void()> onKept) { onKept_ = std::move(onKept); }

private:
    std::function<void()> onKept_{};
};

} // namespace velmora
