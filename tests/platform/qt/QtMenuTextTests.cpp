#include "platform/qt/QtMenuText.hpp"

#include <gtest/gtest.h>

#include <QKeySequence>

#include <string>
#include <vector>

namespace velmora {
namespace {

// Each title as data gives it. Made into a menu item as it is, Qt would read an
// accelerator in it (and underline the character after the "&"); through the
// helper it reads none, and the doubled marks stand for the title's own "&".
TEST(QtMenuTextTest, ATitleFromDataMarksNoAccelerator) {
    struct Case {
        std::string title;
        QString text;
    };
    const std::vector<Case> cases = {
        {"Emails & Messages", QStringLiteral("Emails && Messages")},
        {"Numbers & IDs", QStringLiteral("Numbers && IDs")},
        {"&Leading", QStringLiteral("&&Leading")},
        {"Trailing &", QStringLiteral("Trailing &&")},
        {"R&&D", QStringLiteral("R&&&&D")},
        {"Caf\u00e9 &\u00a0Bar", QStringLiteral("Caf\u00e9 &&\u00a0Bar")},
        {"Tom's notes", QStringLiteral("Tom's notes")},
        {"", QString()},
    };
    for (const Case& c : cases) {
        const QString text = menuItemText(c.title);
        EXPECT_EQ(text, c.text) << c.title;
        EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty()) << c.title;
        EXPECT_EQ(menuItemText(QString::fromStdString(c.title)), text) << c.title;
    }
    EXPECT_FALSE(QKeySequence::mnemonic(QStringLiteral("Emails & Messages")).isEmpty()) << "the fault the helper mends";
    EXPECT_EQ(menuItemText("Account & Sync"), QStringLiteral("Account && Sync"));
}

} // namespace
} // namespace velmora
