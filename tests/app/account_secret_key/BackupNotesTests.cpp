// The notes under the key backup's switch, for the states the account layer can report.
#include "tests/app/account_support/AccountKeysFixture.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using BackupNotes = testing::AccountKeysOverService;
using Note = AccountKeyBackupModel::Note;

// Each row sets a whole backup state on the same model, then compares the switch's visibility and
// the full note list, so the order of the notes and each note's flag are checked along with their
// text.
TEST_F(BackupNotes, FollowTheOfferAvailabilityConflictAndFailures) {
    const std::string conflict = "The account key on this computer doesn't match your Velmora Account, so this "
                                 "computer can't turn the backup on. Your Emergency Kit works as usual.";
    struct Row {
        const char* name;
        bool offered;
        // Three states: no value while availability is unread, which gives neither switch nor
        // note; false, which hides the switch and gives one note; true, which allows the switch.
        std::optional<bool> available;
        bool conflict;
        std::optional<std::int32_t> saveFailure;
        std::optional<std::string> error;
        bool switchShown;
        // The flag is true for notes that report a failure (an error, a failed write) and false
        // for standing conditions such as unavailability or a conflict.
        std::vector<Note> notes;
    };
    // The first row carries a conflict, a failure code and an error, yet expects nothing: without
    // an offer none of them may surface. In the last row all three show, in the order conflict,
    // error, failed write, with -25291 printed as "(error -25291)".
    const std::vector<Row> rows = {
        {"not offered", false, true, true, -1, "failed", false, {}},
        {"availability unread", true, std::nullopt, false, std::nullopt, std::nullopt, false, {}},
        {"unavailable", true, false, false, std::nullopt, std::nullopt, false,
         {{"This computer can't keep a backup of your account key. Your Emergency Kit still opens your vault.", false}}},
        {"a conflict while the switch is hidden", true, std::nullopt, true, std::nullopt, std::nullopt, false, {}},
        {"a conflict, an error and a failed write", true, true, true, -25291, "the error", true,
         {{conflict, false},
          {"the error", true},
          {"Couldn't back up to iCloud Keychain (error -25291). Your account keeps working on this computer.", true}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AccountViewModelArrangement(*model).setBackupState(row.offered, row.available, row.conflict, row.saveFailure,
                                                           row.error);
        EXPECT_EQ(model->keyBackup().showsICloudKeyBackupSwitch(), row.switchShown);
        EXPECT_EQ(model->keyBackup().iCloudKeyBackupNotes(), row.notes);
    }
    // With a master password the unavailable note names it.
    model->screen().setHasMasterPassword(true);
    // The same state as the "unavailable" row, so the changed wording can come only from the
    // master password flag.
    AccountViewModelArrangement(*model).setBackupState(true, false, false, std::nullopt, std::nullopt);
    EXPECT_EQ(model->keyBackup().iCloudKeyBackupNotes(),
              (std::vector<Note>{{"This computer can't keep a backup of your account key. Your master password and "
                                  "Emergency Kit still open your vault.",
                                  false}}));
}

} // namespace
} // namespace velmora
