#include "app/shell/views/FirstLaunchWindow.hpp"
#include "app/shell/views/QtShellHost.hpp"
#include "TestApplication.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

#include <cstdlib>
#include <memory>

namespace velmora::testing {
namespace {

class FirstLaunchWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureTestApplication();
    }

    // Every label shows all of its text: its wrapped height fits the height it was given.
    static void expectNothingClipped(QWidget& window) {
        for (auto* label : window.findChildren<QLabel*>()) {
            if (!label->isVisibleTo(&window)) continue;
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
        for (auto* button : window.findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(&window)) continue;
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            const QRect inWindow(button->mapTo(&window, QPoint(0, 0)), button->size());
            EXPECT_TRUE(window.rect().contains(inWindow)) << button->text().toStdString();
        }
    }

    // With VELMORA_SCREENSHOT_DIR set, keeps a picture of the window for a person to look at.
    static void keepPicture(QWidget& window, const char* name) {
        if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR")) {
            window.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
        }
    }
};

TEST_F(FirstLaunchWindowTest, TheTermsMustBeAcceptedBeforeTheWindowCloses) {
    int accepted = 0, completed = 0;
    auto* window = new FirstLaunchWindow(false, [&] { ++accepted; }, [&] { ++completed; });
    window->show();
    QApplication::processEvents();
    expectNothingClipped(*window);
    keepPicture(*window, "first-launch-terms");

    QCloseEvent refused;
    QApplication::sendEvent(window, &refused);
    EXPECT_FALSE(refused.isAccepted()) << "closing before the terms are accepted is refused";
    EXPECT_TRUE(window->isVisible());

    auto* accept = window->findChild<QPushButton*>("velmora-onboarding.accept");
    ASSERT_NE(accept, nullptr);
    accept->click();
    accept->click(); // a second click accepts nothing more
    EXPECT_EQ(accepted, 1);
    EXPECT_TRUE(window->termsAccepted());
    QApplication::processEvents();
    expectNothingClipped(*window);
    keepPicture(*window, "first-launch-done");

    auto* done = window->findChild<QPushButton*>("velmora-onboarding.done");
    ASSERT_NE(done, nullptr);
    done->click();
    EXPECT_EQ(completed, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(FirstLaunchWindowTest, AcceptedTermsOpenOnTheConfirmationAndCloseFreely) {
    int accepted = 0;
    FirstLaunchWindow window(true, [&] { ++accepted; }, [] {});
    window.show();
    QApplication::processEvents();
    QCloseEvent event;
    QApplication::sendEvent(&window, &event);
    EXPECT_TRUE(event.isAccepted());
    EXPECT_EQ(accepted, 0);
}

TEST_F(FirstLaunchWindowTest, ReadsInTheDarkAppearance) {
    QtShellHost host;
    host.applyAppearance("dark");
    FirstLaunchWindow window(false, [] {}, [] {});
    window.show();
    QApplication::processEvents();
    const auto palette = window.palette();
    EXPECT_LT(palette.color(QPalette::Window).lightness(), 80);
    EXPECT_GT(palette.color(QPalette::WindowText).lightness(), 180);
    expectNothingClipped(window);
    keepPicture(window, "first-launch-terms-dark");
    QApplication::setPalette(QApplication::style()->standardPalette());
    window.accept();
}

} // namespace
} // namespace velmora::testing
