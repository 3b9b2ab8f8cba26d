/*
 * Drives the sheet for creating a shared pinboard through its real widgets and checks the preview,
 * the sharing options and the outcome of creating or cancelling. Key presses and clicks change the
 * sheet's model, and creation then runs through a view model over the live manager. The work is
 * asynchronous, so settle() has to run before a finished state is checked, while a single pass of
 * Qt events shows the state in between.
 */
#include "app/collaboration/CollaborationViewModel.hpp"
#include "app/collaboration/CollaborationViewModelPinboardCreator.hpp"
#include "app/collaboration/CreateSharedPinboardModel.hpp"
#include "app/collaboration/views/CreateSharedPinboardSheet.hpp"
#include "app/collaboration/views/PinboardAppearanceButton.hpp"
#include "app/collaboration/views/PinboardTileView.hpp"
#include "app/collaboration/views/ProcessingOverlayView.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/RevealableSecureField.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "tests/app/collaboration_join/views/JoinViewsFixture.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace create_pinboard_sheet_tests {

// The sheet over its own pinboard windows' view model over the live manager.
class CreateSheetView : public join_views_support::JoinViewsFixture {
protected:
    // The sheet receives a factory and not a finished creator. Recording each product lets a test
    // count how often the factory ran and look into the view model behind the sheet.
    std::unique_ptr<CreateSharedPinboardSheet> makeSheet() {
        auto sheet = std::make_unique<CreateSharedPinboardSheet>(
            [this]() -> std::shared_ptr<SharedPinboardCreator> {
                ViewModelDependencies dependencies;
                dependencies.collaborationManager = manager.get();
                auto made = std::make_shared<CollaborationViewModelPinboardCreator>(
                    CollaborationViewModel::make(dependencies, main, &clock));
                creators.push_back(made);
                return made;
            },
            main, clock);
        // A child widget reports itself visible only when its window is shown, so the visibility
        // checks depend on this call.
        sheet->show();
        settle();
        return sheet;
    }
    // Sends one key press per character, with the text but no key code, which is enough for Qt's
    // text fields to insert it. This counts as editing by the user, unlike setText(), which does
    // not emit textEdited. Earlier content stays, so a field must be cleared or selected first if
    // it is to be replaced.
    static void type(QWidget* field, const std::string& text) {
        field->setFocus();
        for (const QChar c : QString::fromStdString(text)) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
        }
    }
    static std::optional<std::string> alertText(const CreateSharedPinboardSheet& sheet) {
        // A dismissed alert may still exist as an object, so its visibility decides, not the
        // pointer alone.
        if (!sheet.errorAlert() || !sheet.errorAlert()->isVisible()) return std::nullopt;
        return sheet.errorAlert()->text().toStdString();
    }
    std::vector<std::shared_ptr<CollaborationViewModelPinboardCreator>> creators;
};

TEST_F(CreateSheetView, ANameIsNeededAndThePreviewFollowsTheEntries) {
    signIn(ada);
    auto sheet = makeSheet();
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    EXPECT_EQ(sheet->previewTitle()->text().toStdString(), "Pinboard Name");
    // Taken while the name is still empty, as the reference for the checks below.
    const QColor placeholderColour = sheet->previewTitle()->textColor();
    EXPECT_FALSE(sheet->previewDescription()->isVisible());

    struct Case {
        std::string name;
        bool enabled;
    };
    for (const Case& c : std::vector<Case>{{"   ", false}, {" Trip ", true}}) {
        SCOPED_TRACE(c.name);
        sheet->nameField()->clear();
        // Clearing the field from code does not count as user editing, so the model is reset
        // separately; otherwise the second round could start with the first round's name.
        sheet->model().setName("");
        type(sheet->nameField(), c.name);
        settle();
        // Button and preview judge a name differently: three blanks do not allow creation, yet
        // they already replace the placeholder.
        EXPECT_EQ(sheet->createButton()->isEnabled(), c.enabled);
        EXPECT_EQ(sheet->previewTitle()->text().toStdString(), c.name) << "the preview shows the name as typed";
        EXPECT_NE(sheet->previewTitle()->textColor(), placeholderColour) << "even a blank name is no placeholder";
    }
    type(sheet->descriptionField(), "Where we stay");
    settle();
    EXPECT_TRUE(sheet->previewDescription()->isVisible());
    EXPECT_EQ(sheet->previewDescription()->text().toStdString(), "Where we stay");

    // Lists every checked button, so comparing with a one-element list also proves that picking a
    // new one released the old one.
    const auto checked = [](const std::vector<PinboardAppearanceButton*>& buttons) {
        std::vector<std::string> names;
        for (auto* button : buttons) {
            if (button->isChecked()) names.push_back(button->accessibleName().toStdString());
        }
        return names;
    };
    EXPECT_EQ(checked(sheet->iconButtons()), std::vector<std::string>{"folder.badge.person.crop"});
    EXPECT_EQ(checked(sheet->colorButtons()), std::vector<std::string>{"Blue"});
    // The index counts from zero, so this test depends on the order of the icons and colours in
    // the sheet.
    sheet->iconButtons()[12]->click(); // "camera"
    sheet->colorButtons()[0]->click(); // red
    settle();
    EXPECT_EQ(checked(sheet->iconButtons()), std::vector<std::string>{"camera"});
    EXPECT_EQ(checked(sheet->colorButtons()), std::vector<std::string>{"Red"});
    EXPECT_EQ(sheet->previewTile()->symbolName(), "camera");
    EXPECT_EQ(sheet->previewTile()->color(), FolderColor::red);
    EXPECT_EQ(sheet->iconButtons().size(), 20u);
    EXPECT_EQ(sheet->colorButtons().size(), 10u);
}

TEST_F(CreateSheetView, TheSharingOptionsAreWrittenAndTheirDependentRowsFollow) {
    auto sheet = makeSheet();
    // Fetches the settings anew on each call, so each check sees the current state. The written
    // return type matters: without it the lambda would return a copy.
    const auto& settings = [&]() -> const ShareSettings& { return sheet->model().shareSettings(); };
    EXPECT_FALSE(sheet->readOnlyLinkRow()->isVisible());
    EXPECT_FALSE(sheet->sharePasswordField()->isVisible());

    sheet->toggle("Enable link sharing")->click();
    settle();
    EXPECT_TRUE(settings().linkSharingEnabled);
    ASSERT_TRUE(sheet->readOnlyLinkRow()->isVisible());
    // Read-only access is switched on first and link sharing off second, so the row disappears
    // while its value is set.
    sheet->toggle("Read-only link access")->click();
    sheet->toggle("Enable link sharing")->click();
    settle();
    EXPECT_FALSE(sheet->readOnlyLinkRow()->isVisible());
    EXPECT_TRUE(settings().readOnlyLinkEnabled) << "a hidden row keeps its value";

    // Each switch is clicked once, so the values expected below are the opposites of the defaults:
    // external sharing starts off, the other five start on.
    for (const char* title : {"Allow external sharing", "Require approval for new members", "Allow member invitations",
                              "Allow downloads", "Allow comments", "Allow reactions"}) {
        ASSERT_NE(sheet->toggle(title), nullptr) << title;
        sheet->toggle(title)->click();
    }
    settle();
    EXPECT_TRUE(settings().allowExternalSharing);
    EXPECT_FALSE(settings().requireApprovalForNewMembers);
    EXPECT_FALSE(settings().allowMemberInvitations);
    EXPECT_FALSE(settings().downloadEnabled);
    EXPECT_FALSE(settings().allowComments);
    EXPECT_FALSE(settings().allowReactions);

    EXPECT_EQ(sheet->maxMembersField()->placeholderText().toStdString(), "Unlimited");
    type(sheet->maxMembersField(), "12");
    // No settle() is needed, since the model is written during the key press itself.
    EXPECT_EQ(settings().maxMembers, std::optional<std::int64_t>(12));
    // Clearing from code leaves the model at 12, and the "x" that follows is not a number, so the
    // limit must still be 12. Removing it takes a real edit, such as the Backspace below.
    sheet->maxMembersField()->clear();
    type(sheet->maxMembersField(), "x");
    EXPECT_EQ(settings().maxMembers, std::optional<std::int64_t>(12)) << "no number changes nothing";
    sheet->maxMembersField()->selectAll();
    // With the whole text selected, one Backspace empties the field as a user would. The same
    // event serves the password field later.
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(sheet->maxMembersField(), &erase);
    EXPECT_EQ(settings().maxMembers, std::nullopt) << "an empty field is no limit";

    sheet->toggle("Password protection")->click();
    settle();
    ASSERT_TRUE(sheet->sharePasswordField()->isVisible());
    EXPECT_EQ(sheet->sharePasswordField()->placeholderText().toStdString(), "Share password");
    type(sheet->sharePasswordField(), "pw");
    // The password is kept beside the share settings in the model, and emptying its field gives no
    // value instead of an empty string.
    EXPECT_EQ(sheet->model().sharePassword(), std::optional<std::string>("pw"));
    sheet->sharePasswordField()->selectAll();
    QApplication::sendEvent(sheet->sharePasswordField(), &erase);
    EXPECT_EQ(sheet->model().sharePassword(), std::nullopt) << "an emptied field is no password";

    const QDate shown = sheet->expirationPicker()->date();
    // 2592000 seconds are 30 * 86400. The moment is turned into a local calendar day, because the
    // picker deals in days and the time of day must not matter.
    const QDate thirtyDays = QDateTime::fromMSecsSinceEpoch(
                                 static_cast<qint64>(now().addingTimeInterval(2592000).timeIntervalSince1970() * 1000))
                                 .date();
    EXPECT_EQ(shown, thirtyDays) << "no date picked: thirty days from now";
    // The picker's suggested date is only displayed; the settings get a date once the user changes
    // it.
    EXPECT_FALSE(settings().expirationDate);
    sheet->expirationPicker()->setDate(shown.addDays(5));
    settle();
    ASSERT_TRUE(settings().expirationDate);
    EXPECT_EQ(
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(settings().expirationDate->timeIntervalSince1970() * 1000))
            .date(),
        shown.addDays(5));
}

TEST_F(CreateSheetView, CreateStoresThePinboardThroughTheViewModelOrShowsItsFailure) {
    // With no current user the first attempt must fail, which sets up the retry further down.
    manager->setCurrentUser(std::nullopt);
    auto sheet = makeSheet();
    type(sheet->nameField(), "  Recipes ");
    type(sheet->descriptionField(), "Family dishes");
    settle();

    // Nobody signed in: the view model's message, every entry kept, the sheet open.
    sheet->createButton()->click();
    // One pass of Qt events starts the creation without finishing it, so the overlay can still be
    // seen. settle() then lets it end.
    QApplication::processEvents();
    EXPECT_EQ(sheet->overlay()->message().toStdString(), "Creating pinboard...");
    settle();
    EXPECT_FALSE(sheet->overlay()->isVisible());
    EXPECT_EQ(alertText(*sheet), std::optional<std::string>("No user available to create pinboard"));
    ASSERT_TRUE(sheet->isVisible());
    ASSERT_NE(sheet->errorAlert(), nullptr);
    EXPECT_EQ(sheet->nameField()->text().toStdString(), "  Recipes ");
    // Dismissing the alert must also clear the message in the model, as checked below.
    sheet->errorAlert()->buttons().front()->click();
    settle();
    EXPECT_FALSE(alertText(*sheet));
    EXPECT_FALSE(sheet->model().errorMessage());

    signIn(ada);
    // Nothing is typed again: the retry works with the entries kept from the failed attempt.
    sheet->createButton()->click();
    settle();
    EXPECT_FALSE(alertText(*sheet)) << "the earlier message does not come back";
    EXPECT_FALSE(sheet->isVisible()) << "a pinboard made closes the sheet";
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    // Two attempts were made, yet the factory ran only once.
    ASSERT_EQ(creators.size(), 1u) << "the sheet keeps one view model of its own";
    const auto& listed = creators.front()->viewModel()->sharedPinboards();
    // The name was typed as "  Recipes " and is stored without the blanks around it.
    const auto made =
        std::find_if(listed.begin(), listed.end(), [](const SharedPinboard& p) { return p.name == "Recipes"; });
    ASSERT_NE(made, listed.end());
    EXPECT_EQ(made->description, std::optional<std::string>("Family dishes"));
    // The pinboard must be in storage as well as in the view model's list.
    EXPECT_TRUE(storedPinboard(made->id));
}

TEST_F(CreateSheetView, CancelClosesAtOnceEvenWhileCreating) {
    signIn(ada);
    auto sheet = makeSheet();
    type(sheet->nameField(), "Later");
    settle();
    sheet->createButton()->click();
    // Stops while the creation is still running; calling settle() here would finish it and leave
    // nothing to cancel.
    QApplication::processEvents();
    ASSERT_TRUE(sheet->overlay()->isVisible());
    EXPECT_TRUE(sheet->cancelButton()->isEnabled());
    sheet->cancelButton()->click();
    // Checked without settle(), because cancelling must close the sheet within the click itself.
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    // Lets the creation left running come to its end, which must neither raise an alert nor turn
    // the result into Accepted.
    settle();
    EXPECT_FALSE(alertText(*sheet));
    EXPECT_EQ(sheet->result(), QDialog::Rejected) << "the creation that ends later does not reopen or re-close it";
}

} // namespace create_pinboard_sheet_tests
} // namespace velmora
