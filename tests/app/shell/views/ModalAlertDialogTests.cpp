// The alert window the category and saved-search prompts run in. Pictures on
// request (VELMORA_SCREENSHOT_DIR).
#include "app/intelligence/categories/CategoryNamePrompt.hpp"
#include "app/intelligence/categories/SmartCategoryPrompt.hpp"
#include "app/shell/views/ModalAlertDialog.hpp"
#include "tests/app/design/views/DesignViewsSupport.hpp"

#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>

namespace velmora::testing {
namespace {

class ModalAlertDialogTest : public DesignViewTest {};

void settleAlert() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

void pressKey(QWidget* target, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

TEST_F(ModalAlertDialogTest, TheFirstButtonIsTheDefaultOnTheRightAndTheFieldHasTheKeyboard) {
    ModalAlertDialog dialog(CategoryNamePrompt::makeRenameAlert("Work"));
    dialog.show();
    settleAlert();
    ASSERT_EQ(dialog.buttons().size(), 2u);
    EXPECT_EQ(dialog.buttons()[0]->text().toStdString(), "Rename");
    EXPECT_TRUE(dialog.buttons()[0]->isDefault());
    EXPECT_GT(dialog.buttons()[0]->x(), dialog.buttons()[1]->x()) << "the default button sits on the right";
    ASSERT_NE(dialog.textField(), nullptr);
    EXPECT_EQ(dialog.textField()->text().toStdString(), "Work");
    EXPECT_EQ(dialog.textField()->width(), 260);
    EXPECT_TRUE(dialog.textField()->hasFocus());
    expectNothingClipped(dialog);
}

TEST_F(ModalAlertDialogTest, ReturnTakesTheTypedNameAndEscapeTheLastButton) {
    struct Case {
        const char* name;
        std::function<void(ModalAlertDialog&)> act;
        ModalAlertResponse expected;
    };
    const std::vector<Case> cases{
        {"Return in the field, which was never left",
         [](ModalAlertDialog& dialog) {
             dialog.textField()->insert(QStringLiteral("Invoices"));
             pressKey(dialog.textField(), Qt::Key_Return);
         },
         {0, "Invoices"}},
        {"Escape", [](ModalAlertDialog& dialog) { pressKey(dialog.textField(), Qt::Key_Escape); }, {1, ""}},
        {"Cancel clicked after typing",
         [](ModalAlertDialog& dialog) {
             dialog.textField()->insert(QStringLiteral("Receipts"));
             dialog.buttons()[1]->click();
         },
         {1, "Receipts"}},
        {"the window closed", [](ModalAlertDialog& dialog) { dialog.close(); }, {1, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalAlertDialog dialog(CategoryNamePrompt::makeCreateAlert());
        QTimer::singleShot(0, &dialog, [&dialog, &c] { c.act(dialog); });
        const ModalAlertResponse response = dialog.run();
        EXPECT_EQ(response.button, c.expected.button);
        EXPECT_EQ(response.fieldText, c.expected.fieldText);
    }
}

TEST_F(ModalAlertDialogTest, Pictures) {
    if (std::getenv("VELMORA_SCREENSHOT_DIR") == nullptr) GTEST_SKIP() << "pictures only on request";
    const std::vector<std::pair<QString, ModalAlert>> alerts{
        {"alert-create", CategoryNamePrompt::makeCreateAlert()},
        {"alert-rename", CategoryNamePrompt::makeRenameAlert("Travel Plans")},
        {"alert-delete", CategoryNamePrompt::makeDeleteAlert("Travel Plans", 3)},
        {"alert-refusal", CategoryNamePrompt::makeRefusalAlert(CategoryCreationError::capReached(12),
                                                               "Couldn\u2019t create that category")},
        {"alert-save-search", SmartCategoryPrompt::makeAlert("invoice from:mail")},
    };
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        useScheme(scheme);
        const QString suffix = scheme == ColorScheme::light ? "-light" : "-dark";
        for (const auto& [name, alert] : alerts) {
            ModalAlertDialog dialog(alert);
            dialog.show();
            settleAlert();
            expectNothingClipped(dialog);
            keepPicture(dialog, name + suffix);
            if (dialog.textField() != nullptr) {
                dialog.textField()->setText(QStringLiteral("Receipts and Invoices"));
                settleAlert();
                keepPicture(dialog, name + "-typed" + suffix);
            }
        }
    }
}

} // namespace
} // namespace velmora::testing
