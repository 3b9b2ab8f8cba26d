/*
 * These tests drive the join window and the create sheet through their visible states and hand
 * each state to the fixture's picture(). Both tests run their whole sequence once per colour
 * scheme and put the scheme's name at the end of the picture name, so the two passes do not
 * collide. Within a pass the order of steps matters, because later pictures build on the text,
 * alerts and settings left by earlier ones. The few assertions guard pointers that the next step
 * uses.
 */
#include "app/collaboration/CollaborationViewModel.hpp"
#include "app/collaboration/CollaborationViewModelPinboardCreator.hpp"
#include "app/collaboration/CreateSharedPinboardModel.hpp"
#include "app/collaboration/JoinPinboardModel.hpp"
#include "app/collaboration/views/CreateSharedPinboardSheet.hpp"
#include "app/collaboration/views/JoinPinboardView.hpp"
#include "app/collaboration/views/PinboardAppearanceButton.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "tests/app/collaboration_join/views/JoinViewsFixture.hpp"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>
#include <string>

namespace velmora {
namespace join_pictures_tests {

// With VELMORA_SCREENSHOT_DIR set, keeps pictures of the join window and the create sheet in
// light and dark: empty, filled, failing and busy.
class JoinPictures : public join_views_support::JoinViewsFixture {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but GoogleTest still calls TearDown,
        // so the scheme reset there has to work without any picture having been taken.
        if (!picturesWanted()) GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    }
    // The last pass leaves the dark scheme on; putting light back keeps it from reaching tests
    // that run later in the same process.
    void TearDown() override { useScheme(ColorScheme::light); }

    std::unique_ptr<JoinPinboardView> joinWindow() {
        auto view = std::make_unique<JoinPinboardView>(makeModel(), main, clock);
        view->setWindowTitle(QString::fromUtf8(JoinPinboardModel::windowTitle));
        view->setFixedSize(view->sizeHint());
        return view;
    }
    // The sheet gets a factory rather than a finished creator. The lambda captures the fixture and
    // passes on a raw manager pointer, so the sheet must be gone before the fixture is.
    std::unique_ptr<CreateSharedPinboardSheet> createSheet() {
        return std::make_unique<CreateSharedPinboardSheet>(
            [this]() -> std::shared_ptr<SharedPinboardCreator> {
                ViewModelDependencies dependencies;
                dependencies.collaborationManager = manager.get();
                return std::make_shared<CollaborationViewModelPinboardCreator>(
                    CollaborationViewModel::make(dependencies, main, &clock));
            },
            main, clock);
    }
    SharedPinboard board() {
        SharedPinboard pinboard = pinboardBy(ada, "Family Recipes");
        pinboard.description = "Dishes we cook on weekends, with the notes from last time";
        pinboard.icon = "leaf";
        pinboard.color = FolderColor::green;
        pinboard.shareSettings.passwordProtected = true;
        pinboard.shareSettings.setSharePassword("open sesame");
        pinboard.members.push_back(memberFor(bo, PinboardRole::editor));
        return holdPinboard(pinboard);
    }
};

TEST_F(JoinPictures, JoinWindow) {
    const SharedPinboard pinboard = board();
    PinboardInvitation invitation = storeInvitation(pinboard, PinboardRole::editor);
    invitation.token = signedToken(invitation);
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(schemeName(scheme));
        useScheme(scheme);
        const std::string suffix = std::string("-") + schemeName(scheme);
        // Needed for the second pass: without it the invitation set during the light pass would
        // still be listed in the dark "empty" picture.
        invitations().setReceivedInvitations({});
        {
            auto view = joinWindow();
            picture(*view, "join-empty" + suffix);
        }
        invitations().setReceivedInvitations({invitation});
        {
            auto view = joinWindow();
            picture(*view, "join-pending" + suffix);
            view->codeField()->setText(QStringLiteral("velmora://invitation?token=not+a+token"));
            // QLineEdit::setText does not emit textEdited, so the model is given the same text
            // directly instead of relying on the field to pass it on.
            view->model().setInvitationToken(view->codeField()->text().toStdString());
            settle();
            view->continueButton()->click();
            picture(*view, "join-error" + suffix);
            ASSERT_NE(view->errorAlert(), nullptr);
            view->errorAlert()->close();
            settle();
            view->model().setInvitationToken(invitation.token);
            auto processing = spawn(main, view->model().processInvitationToken());
            // Taken before settle(), while the spawned work is still under way; after settle() the
            // busy state would be over.
            picture(*view, "join-processing" + suffix, false);
            settle();
            // The dark pass processes this same token again, so the clock has to move past the
            // per-token attempt limit first.
            advance(61);
            picture(*view, "join-invitation" + suffix);
        }
    }
}

TEST_F(JoinPictures, CreateSheet) {
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(schemeName(scheme));
        useScheme(scheme);
        const std::string suffix = std::string("-") + schemeName(scheme);
        {
            auto sheet = createSheet();
            picture(*sheet, "create-empty" + suffix);
        }
        // A new sheet, so the empty one from the block above is already destroyed and the two
        // never exist together.
        auto sheet = createSheet();
        sheet->descriptionField()->setPlainText(QStringLiteral("Ideas for the spring campaign"));
        sheet->iconButtons()[6]->click();
        sheet->colorButtons()[6]->click();
        sheet->model().setLinkSharingEnabled(true);
        sheet->model().setMaxMembers(12);
        settle();
        auto creating = spawn(main, sheet->model().create()); // no name: the validation message
        picture(*sheet, "create-validation" + suffix);
        ASSERT_NE(sheet->errorAlert(), nullptr);
        sheet->errorAlert()->close();
        sheet->nameField()->setText(QStringLiteral("Marketing"));
        // The name goes to the field and to the model, as with the code in the join window, so
        // that both agree in the picture.
        sheet->model().setName("Marketing");
        picture(*sheet, "create-filled" + suffix);
        auto* form = sheet->findChild<QScrollArea*>("collaboration.create-pinboard.form");
        ASSERT_NE(form, nullptr);
        sheet->model().setPasswordProtected(true);
        settle();
        // The maximum is read after settle(), once the form has taken in the password setting;
        // read earlier, it could stop short of the real end.
        form->verticalScrollBar()->setValue(form->verticalScrollBar()->maximum());
        picture(*sheet, "create-filled-end" + suffix);
    }
}

} // namespace join_pictures_tests
} // namespace velmora
