#pragma once

#include "platform/runtime/Published.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

class AccountViewModel;
class AccountViewModelArrangement; // tests only
class AccountBiometricUnlockModel;
class AccountDeletionModel;
class AccountDevicesModel;
class AccountKeyBackupModel;
class AccountMasterPasswordModel;
class AccountReauthModel;
class AccountRecoveryKitModel;
class AccountRecoveryModel;
class AccountScreenState;
class AccountSecretKeyModel;
class AccountSignInModel;
class AccountSignupModel;
class AddAccountLinkModel;

// A value of the account model that everyone reads and watches but only the model changes
// (its flows, through their own operations). Watchers get later changes on the executor they
// chose; read get() for the current value.
template <typename T>
class AccountModelState {
public:
    explicit AccountModelState(T initial = T{}) : value_(std::move(initial)) {}
    AccountModelState(const AccountModelState&) = delete;
    AccountModelState& operator=(const AccountModelState&) = delete;

    T get() const { return value_.get(); }
    [[nodiscard]] Subscription subscribe(Executor& deliverOn, typename Published<T>::Callback callback) {
        return value_.subscribe(deliverOn, std::move(callback));
    }

private:
    friend class AccountViewModel;
    friend class AccountBiometricUnlockModel;
    friend class AccountDeletionModel;
    friend class AccountDevicesModel;
    friend class AccountKeyBackupModel;
    friend class AccountMasterPasswordModel;
    friend class AccountReauthModel;
    friend class AccountRecoveryKitModel;
    friend class AccountRecoveryModel;
    friend class AccountScreenState;
    friend class AccountSecretKeyModel;
    friend class AccountSignInModel;
    friend class AccountSignupModel;
    friend class AddAccountLinkModel;
    friend class AccountViewModelArrangement;
    friend class AccountRecoveryArrangement; // the recovery, setup and kit tests
    void set(T value) { value_.set(std::move(value)); }

    Published<T> value_;
};

// A field the user types into (a two-way binding of the account forms): the views set it, and so
// does the model. Every set runs the model's hook for the field, if it has one, with the value
// before and after, on the calling (main) thread.
template <typename T>
class AccountModelInput {
public:
    explicit AccountModelInput(T initial = T{}) : value_(std::move(initial)) {}
    AccountModelInput(const AccountModelInput&) = delete;
    AccountModelInput& operator=(const AccountModelInput&) = delete;

    T get() const { return value_.get(); }
    void set(T value) {
        T previous = value_.get();
        value_.set(value);
        if (didSet_) didSet_(previous, value);
    }
    [[nodiscard]] Subscription subscribe(Executor& deliverOn, typename Published<T>::Callback callback) {
        return value_.subscribe(deliverOn, std::move(callback));
    }

private:
    friend class AccountViewModel;
    friend class AccountSignInModel; // the hook of the address field
    friend class AccountViewModelArrangement;
    friend class AccountRecoveryArrangement; // the recovery, setup and kit tests
    std::function<void(const T& previous, const T& current)> didSet_;
    Published<T> value_;
};

} // namespace velmora
