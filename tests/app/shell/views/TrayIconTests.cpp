#include "app/design/views/DesignPalette.hpp"
#include "app/shell/AppDelegate.hpp"
#include "app/shell/ShellStatusItem.hpp"
#include "app/shell/statusitem/StatusMenu.hpp"
#include "app/shell/views/MenuBarIconRenderer.hpp"
#include "app/shell/views/QtShellHost.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/shell_launch/ShellFakes.hpp"
#include "TestApplication.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace velmora::testing {
namespace {

class TrayIconTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureTestApplication();
    }
    static void keepPicture(const QImage& image, const char* name) {
        if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR")) {
            image.save(QString::fromUtf8(folder) + "/" + name + ".png");
        }
    }
    // Every image the renderer makes, for one ink.
    static std::vector<QImage> everyImage(int pixels, const QColor& ink) {
        std::vector<QImage> images;
        for (const auto badge : allStatusBadges) images.push_back(MenuBarIconRenderer::statusItemImage(badge, pixels, ink));
        for (const auto flash : {StatusFlash::copySaved, StatusFlash::pasteSucceeded, StatusFlash::pasteFailed}) {
            images.push_back(MenuBarIconRenderer::flashImage(flash, pixels, ink));
        }
        return images;
    }
};

TEST_F(TrayIconTest, EveryImageIsSquareTransparentAroundAndDrawnInTheInkOnly) {
    const QColor ink = MenuBarIconRenderer::ink(MenuBarIconRenderer::Panel::light);
    for (const int pixels : {16, 22, 24, 32, 48, 64}) {
        for (const auto& image : everyImage(pixels, ink)) {
            ASSERT_EQ(image.size(), QSize(pixels, pixels));
            ASSERT_TRUE(image.hasAlphaChannel());
            double coverage = 0;
            for (int y = 0; y < pixels; ++y) {
                for (int x = 0; x < pixels; ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    coverage += pixel.alphaF();
                    if (pixel.alpha() < 250) continue;
                    EXPECT_LE(std::abs(pixel.red() - ink.red()) + std::abs(pixel.green() - ink.green()) +
                                  std::abs(pixel.blue() - ink.blue()),
                              6)
                        << image.text("Description").toStdString() << " at " << pixels;
                }
            }
            // A glyph a panel can show: neither empty nor a filled square.
            EXPECT_GT(coverage, pixels * pixels / 6.0) << image.text("Description").toStdString() << " at " << pixels;
            EXPECT_LT(coverage, pixels * pixels * 0.75) << image.text("Description").toStdString() << " at " << pixels;
            EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
            EXPECT_EQ(image.pixelColor(pixels - 1, 0).alpha(), 0);
        }
    }
}

TEST_F(TrayIconTest, EveryStateLooksDifferentAndCarriesItsDescription) {
    const auto images = everyImage(32, Qt::black);
    for (std::size_t i = 0; i < images.size(); ++i) {
        for (std::size_t j = i + 1; j < images.size(); ++j) {
            EXPECT_NE(images[i], images[j]) << images[i].text("Description").toStdString() << " vs "
                                            << images[j].text("Description").toStdString();
        }
    }
    for (std::size_t i = 0; i < allStatusBadges.size(); ++i) {
        EXPECT_EQ(images[i].text("Description").toStdString(), accessibilityDescription(allStatusBadges[i]));
    }
    EXPECT_EQ(images[allStatusBadges.size()].text("Description").toStdString(), "Velmora — copy saved");
    EXPECT_NE(MenuBarIconRenderer::ink(MenuBarIconRenderer::Panel::light),
              MenuBarIconRenderer::ink(MenuBarIconRenderer::Panel::dark));
}

TEST_F(TrayIconTest, TheBadgeWellIsCutClearOfTheGlyph) {
    // At 4 pixels a point: a ring between the well's stroke (5.6 pt) and its cut (6 pt) stays empty.
    constexpr int scale = 4;
    for (const auto badge : allStatusBadges) {
        if (badge == StatusBadge::none) continue;
        const QImage image = MenuBarIconRenderer::statusItemImage(badge, 22 * scale, Qt::black);
        for (int step = 0; step < 72; ++step) {
            const double angle = step * M_PI / 36, radius = 5.82;
            const double x = (16.5 + radius * std::cos(angle)) * scale, y = (22 - (5.5 + radius * std::sin(angle))) * scale;
            if (x >= image.width() || y >= image.height()) continue;
            EXPECT_LT(image.pixelColor(int(x), int(y)).alpha(), 40) << rawValue(badge) << " at step " << step;
        }
    }
}

TEST_F(TrayIconTest, TheMenuIsBuiltFromTheModelAndRunsActionsAfterItCloses) {
    int chosen = 0;
    StatusMenu model;
    auto update = StatusMenuItem::command("Update to 2.4…", [&] { ++chosen; });
    update.badgeCount = 1;
    model.items.push_back(update);
    model.items.push_back(StatusMenuItem::separator());
    model.items.push_back(StatusMenuItem::information("⚠︎ Can't access the encryption key — new copies aren't saved",
                                                      "If your keyring asks, allow Velmora access to open your clips again"));
    auto retry = StatusMenuItem::command("Try Again", [&] { chosen += 10; });
    retry.toolTip = "Ask the keyring for the encryption key again";
    model.items.push_back(retry);
    model.items.push_back(StatusMenuItem::parent(
        "Paste Stack", {StatusMenuItem::command("Start Stack Recording", [] {}),
                        StatusMenuItem::command("Clear Paste Stack", [] {}, false)}));
    auto quit = StatusMenuItem::command("Quit Velmora", [] {});
    quit.shortcut = "Ctrl+Q";
    model.items.push_back(quit);

    QMenu menu;
    QtShellHost::populateMenu(menu, model);
    QtShellHost::populateMenu(menu, model); // a second opening replaces, never appends
    const auto actions = menu.actions();
    ASSERT_EQ(actions.size(), 7); // the subtitle is a line of its own
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[0]->icon().isNull()) << "the count badge";
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_EQ(actions[3]->text().toStdString(), "If your keyring asks, allow Velmora access to open your clips again");
    EXPECT_FALSE(actions[3]->isEnabled());
    EXPECT_EQ(actions[4]->toolTip().toStdString(), "Ask the keyring for the encryption key again");
    ASSERT_NE(actions[5]->menu(), nullptr);
    EXPECT_TRUE(actions[5]->menu()->actions()[0]->isEnabled());
    EXPECT_FALSE(actions[5]->menu()->actions()[1]->isEnabled());
    EXPECT_EQ(actions[6]->shortcut().toString().toStdString(), "Ctrl+Q");

    actions[4]->trigger();
    EXPECT_EQ(chosen, 0) << "the action waits for the menu to close";
    QCoreApplication::processEvents();
    EXPECT_EQ(chosen, 10);
}

// Each opening of the menu takes the appearance of that moment, in every order the scheme can
// change between two openings (the menu is the tray's one menu, built again at each opening),
// its submenus too, and also when the application's style was set in between.
TEST_F(TrayIconTest, EveryOpeningOfTheMenuTakesTheAppearanceOfItsMoment) {
    const auto windowOf = [](ColorScheme scheme) { return DesignPalette::make(scheme).color(QPalette::Window); };
    const QPalette before = QApplication::palette();
    const struct {
        const char* name;
        std::vector<std::pair<const char*, ColorScheme>> openings; // the stored choice, the desktop's scheme
        bool styleSetBetween;
    } cases[] = {
        {"light, then dark", {{"light", ColorScheme::light}, {"dark", ColorScheme::light}}, false},
        {"dark, then light", {{"dark", ColorScheme::light}, {"light", ColorScheme::light}}, false},
        {"system light, then system dark", {{"system", ColorScheme::light}, {"system", ColorScheme::dark}}, false},
        {"system dark, then forced light", {{"system", ColorScheme::dark}, {"light", ColorScheme::dark}}, false},
        {"light, dark, light", {{"light", ColorScheme::light}, {"dark", ColorScheme::light}, {"light", ColorScheme::light}},
         false},
        {"light twice, then dark", {{"light", ColorScheme::light}, {"light", ColorScheme::light}, {"dark", ColorScheme::light}},
         false},
        {"light, the style set, then dark", {{"light", ColorScheme::light}, {"dark", ColorScheme::light}}, true},
    };
    for (const auto& c : cases) {
        QMenu menu;
        for (std::size_t opening = 0; opening < c.openings.size(); ++opening) {
            const auto [choice, desktop] = c.openings[opening];
            QApplication::setPalette(DesignPalette::make(desktop));
            if (c.styleSetBetween && opening > 0) QApplication::setStyle("Fusion");
            StatusMenu model;
            model.appearance = choice;
            model.items.push_back(StatusMenuItem::command("Open Velmora", [] {}));
            model.items.push_back(StatusMenuItem::separator());
            model.items.push_back(StatusMenuItem::parent("Paste Stack", {StatusMenuItem::command("Clear Paste Stack", [] {})}));
            QtShellHost::populateMenu(menu, model);
            menu.popup(QPoint(40, 40));
            QCoreApplication::processEvents();
            const ColorScheme expected = std::string(choice) == "dark"    ? ColorScheme::dark
                                         : std::string(choice) == "light" ? ColorScheme::light
                                                                          : desktop;
            EXPECT_EQ(menu.palette().color(QPalette::Window), windowOf(expected)) << c.name << ", opening " << opening;
            ASSERT_NE(menu.actions().back()->menu(), nullptr);
            EXPECT_EQ(menu.actions().back()->menu()->palette().color(QPalette::Window), windowOf(expected))
                << c.name << ", opening " << opening << ": the submenu";
            menu.hide();
        }
    }
    QApplication::setPalette(before);
}

// Pictures of the icon states on light and dark panels and of the menu, for a person to look at.
TEST_F(TrayIconTest, PicturesOfTheIconsAndTheMenu) {
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!folder) GTEST_SKIP() << "set VELMORA_SCREENSHOT_DIR to keep pictures";
    const std::vector<int> sizes{16, 22, 24, 32, 48, 64};
    for (const auto panel : {MenuBarIconRenderer::Panel::light, MenuBarIconRenderer::Panel::dark}) {
        const bool dark = panel == MenuBarIconRenderer::Panel::dark;
        const int states = static_cast<int>(allStatusBadges.size()) + 3;
        QImage strip(states * 72 + 16, 300, QImage::Format_ARGB32_Premultiplied);
        strip.fill(dark ? QColor(36, 37, 41) : QColor(236, 236, 239));
        QPainter painter(&strip);
        int x = 16;
        const auto ink = MenuBarIconRenderer::ink(panel);
        for (int state = 0; state < states; ++state) {
            int y = 8;
            for (const int pixels : sizes) {
                const QImage image =
                    state < static_cast<int>(allStatusBadges.size())
                        ? MenuBarIconRenderer::statusItemImage(allStatusBadges[state], pixels, ink)
                        : MenuBarIconRenderer::flashImage(static_cast<StatusFlash>(state - allStatusBadges.size()), pixels, ink);
                painter.drawImage(x + (64 - pixels) / 2, y, image);
                y += pixels + 8;
            }
            x += 72;
        }
        painter.end();
        keepPicture(strip, dark ? "tray-icons-dark" : "tray-icons-light");

        // The small sizes as their pixels are, four times enlarged.
        QImage zoom(states * 4 * 26 + 16, 4 * 50, QImage::Format_ARGB32_Premultiplied);
        zoom.fill(dark ? QColor(36, 37, 41) : QColor(236, 236, 239));
        QPainter zoomPainter(&zoom);
        for (int state = 0; state < states; ++state) {
            int y = 4;
            for (const int pixels : {16, 22}) {
                const QImage image =
                    state < static_cast<int>(allStatusBadges.size())
                        ? MenuBarIconRenderer::statusItemImage(allStatusBadges[state], pixels, ink)
                        : MenuBarIconRenderer::flashImage(static_cast<StatusFlash>(state - allStatusBadges.size()), pixels, ink);
                zoomPainter.drawImage(8 + state * 4 * 26, y, image.scaled(pixels * 4, pixels * 4, Qt::IgnoreAspectRatio,
                                                                          Qt::FastTransformation));
                y += pixels * 4 + 8;
            }
        }
        zoomPainter.end();
        keepPicture(zoom, dark ? "tray-icons-zoom-dark" : "tray-icons-zoom-light");
    }

    // The menu as the delegate builds it, in three states and both appearances.
    struct State {
        const char* name;
        std::function<void(RecordingServices&, AppDelegate&)> set;
    };
    const std::vector<State> states{
        {"menu-all-well", [](RecordingServices& s, AppDelegate&) {
             s.copyOutcome = CopyOutcomeRecord{CopyOutcome::saved(false), Date(800000000)};
         }},
        {"menu-key-and-update", [](RecordingServices& s, AppDelegate& d) {
             s.keyAvailable = false;
             s.stack.entries = 3;
             s.stack.recording = true;
             d.updaterReminderDelegate.handleWillShowUpdate(false, "2.4", false);
         }},
        {"menu-paused", [](RecordingServices& s, AppDelegate&) {
             s.paused = true;
             s.resumeDate = Date::now().addingTimeInterval(250);
             s.health = CaptureHealthState::dropping;
             s.sync.accountAction = SyncStatusSummary::AccountAction::signIn;
         }},
    };
    for (const auto& state : states) {
        for (const char* appearance : {"light", "dark"}) {
            Journal journal;
            RecordingServices services(journal);
            RecordingHost host(journal);
            ManualExecutor main;
            AppDelegate delegate({services, host, main, {"velmora"}});
            services.settings().set("appAppearance", DefaultsValue(std::string(appearance)));
            state.set(services, delegate);
            QMenu menu;
            QtShellHost::populateMenu(menu, delegate.statusItem().makeStatusItemContextMenu());
            menu.popup(QPoint(40, 40));
            QCoreApplication::processEvents();
            // Every line fits: the menu is at least as wide as its widest text.
            for (auto* action : menu.actions()) {
                if (action->isSeparator()) continue;
                EXPECT_LE(menu.fontMetrics().horizontalAdvance(action->text()), menu.width()) << action->text().toStdString();
            }
            keepPicture(menu.grab().toImage(), (std::string(state.name) + "-" + appearance).c_str());
            for (auto* action : menu.actions()) {
                if (action->menu() && action->text().startsWith("Paste Stack") &&
                    std::string(state.name) == "menu-key-and-update") {
                    action->menu()->popup(QPoint(40 + menu.width(), 40));
                    QCoreApplication::processEvents();
                    keepPicture(action->menu()->grab().toImage(), (std::string("submenu-paste-stack-") + appearance).c_str());
                    action->menu()->hide();
                }
            }
            menu.hide();
        }
    }
}

} // namespace
} // namespace velmora::testing
