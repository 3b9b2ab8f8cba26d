/*
 * Drives a colour panel through the Qt dialog it exposes and checks which changes reach its
 * handlers. Setting a colour or hiding the panel from code stays silent, while changes made on the
 * dialog itself stand in for the user's and are reported. The fixture makes sure a QApplication
 * exists before a panel is built.
 */
#include "app/model/views/QtColorPanel.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>

#include <cstdlib>
#include <memory>

namespace velmora {
namespace {

class QtColorPanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QApplication::instance() == nullptr) {
            // Must come before the QApplication, which picks its platform plugin when built. The
            // final 0 keeps a value already set in the environment.
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            // QApplication keeps referring to argc and argv, so they are static and outlive it.
            static int argc = 1;
            static char name[] = "velmora_tests";
            static char* argv[] = {name, nullptr};
            app = std::make_unique<QApplication>(argc, argv);
        }
    }

    // The application must go before static destruction, while Qt's own globals still exist.
    static void TearDownTestSuite() { app.reset(); }

    static inline std::unique_ptr<QApplication> app;
    QtColorPanel panel;
};

TEST_F(QtColorPanelTest, SettingTheColourFromCodeIsNotReportedAsAPick) {
    int picks = 0;
    panel.setColorChangedHandler([&](const RGBAColor&) { ++picks; });
    panel.setColor(RGBAColor{1, 0, 0, 0.5});
    EXPECT_EQ(picks, 0);
    EXPECT_EQ(panel.color().hexString(), "FF0000");
    // The tolerance leaves room for 8-bit rounding: 128/255 is about 0.502.
    EXPECT_NEAR(panel.color().alpha, 0.5, 0.01);
    EXPECT_TRUE(panel.dialog().testOption(QColorDialog::ShowAlphaChannel));
}

TEST_F(QtColorPanelTest, UserChangesAreReportedWhileOpen) {
    RGBAColor picked;
    panel.setColorChangedHandler([&](const RGBAColor& color) { picked = color; });
    panel.makeKeyAndOrderFront();
    EXPECT_TRUE(panel.dialog().isVisible());
    panel.dialog().setCurrentColor(QColor(0, 128, 255));
    EXPECT_EQ(picked.hexString(), "0080FF");
}

TEST_F(QtColorPanelTest, OnlyTheUsersCloseIsReported) {
    int closes = 0;
    panel.setWillCloseHandler([&] { ++closes; });
    panel.makeKeyAndOrderFront();
    panel.orderOut();
    EXPECT_FALSE(panel.dialog().isVisible());
    EXPECT_EQ(closes, 0);

    panel.makeKeyAndOrderFront();
    panel.dialog().close();
    EXPECT_FALSE(panel.dialog().isVisible());
    EXPECT_EQ(closes, 1);
}

} // namespace
} // namespace velmora
