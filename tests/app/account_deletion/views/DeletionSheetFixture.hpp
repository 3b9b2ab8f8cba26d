#pragma once

// The account deletion sheet over the real view model, against the test account service, with
// the key sheets' fixture (settling, typing, pictures).

#include "tests/app/account_sheets/views/SheetsViewFixture.hpp"

#include "app/account/views/AccountDeletionSheet.hpp"
#include "core/account/identity/SessionReauthRecords.hpp"

#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>

namespace velmora::testing {

class DeletionSheetOverService : public KeySheetsOverService {
protected:
    using Step = AccountCodeStep;

    // A new sheet, as the pane makes one for every opening after clearing the model's error and
    // code step; its close requests are counted.
    std::unique_ptr<AccountDeletionSheet> makeSheet() {
        model->screen().clearErrorMessage();
        model->deletion().resetDeleteAccountEmailCode();
        // Held through the view model, as the pane hands it over.
        auto sheet = std::make_unique<AccountDeletionSheet>(
            std::shared_ptr<AccountDeletionModel>(model, &model->deletion()), main, [this] { ++closeRequests; });
        sheet->show();
        settle();
        return sheet;
    }

    // A password account opened on this computer through its stored copy. With `window`, the
    // sign-in also holds a fresh "sessions" proof, so the service deletes without a code.
    std::string unlockedPasswordAccount(const std::string& email, bool window) {
        const std::string accountID = passwordAccount(email);
        keepStoredCopy(accountID);
        run(model->checkForRestoredSession());
        EXPECT_EQ(model->phase.get(), AccountViewModel::Phase::unlocked());
        if (window)
            syncWait(manager->proveSessionReauth(SessionReauthPurpose::sessions, hash, accountID, std::nullopt));
        return accountID;
    }

    // Replaces what the field holds, as the keyboard does (select all, then type or erase).
    static void retype(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        if (text.isEmpty()) {
            press(field, Qt::Key_Backspace);
            return;
        }
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
        }
    }

    std::size_t deleteRequests() const { return service->requests("/functions/v1/account-delete").size(); }

    int closeRequests = 0;

    static constexpr const char* deleteRoute = "POST /functions/v1/account-delete";
    static constexpr const char* wrongCode = "That code is incorrect or expired. Request a new code and try again.";
    static constexpr const char* unlockFirst =
        "Unlock your vault first, then request a verification code to delete your account.";
};

} // namespace velmora::testing
