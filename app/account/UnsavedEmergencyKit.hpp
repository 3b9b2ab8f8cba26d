#pragma once

#include "platform/runtime/Published.hpp"

#include <optional>
#include <string>

namespace velmora {

class UserDefaults;

// The Emergency Kit a new account still owes its user, kept in the settings: owed from the moment
// the account's creation starts until the user has kept the kit on show. A creation cut short by
// anything at all (the program crashed or was killed, the computer went down) leaves the record
// behind, and the next launch says that no kit was saved instead of opening the account as if
// all were well.
class UnsavedEmergencyKit {
public:
    static constexpr const char* settingsKey = "account.emergencyKitUnsaved";
    static constexpr const char* noticeTitle = "Your Emergency Kit wasn't saved";
    static constexpr const char* noticeMessage =
        "Setting up your account ended before its Emergency Kit was saved. Generate a new one in Settings \u203a "
        "Account & Sync: it's how you get back in if you forget your master password.";
    // What the Account & Sync pane says for as long as the kit is owed.
    static constexpr const char* paneNotice =
        "Your Emergency Kit wasn't saved: setting up your account ended before it was. Generate a new one now. "
        "It's how you get back in if you forget your master password.";

    explicit UnsavedEmergencyKit(UserDefaults& settings);

    // The creation of the account at `email` starts: its kit is owed until kept.
    void owe(const std::string& email);
    // No kit is owed any more: the user kept the one on show, or no new account came of it.
    void settle();
    // The address whose kit is owed, if any.
    std::optional<std::string> owedFor() const;
    // Whether a kit is owed, as this record last wrote or read it, and its later changes, for the
    // screens that say so.
    bool isOwed() const { return owed_.get(); }
    [[nodiscard]] Subscription subscribe(Executor& deliverOn, Published<bool>::Callback callback) {
        return owed_.subscribe(deliverOn, std::move(callback));
    }

private:
    UserDefaults& settings_;
    Published<bool> owed_;
};

} // namespace velmora
