/*
 * Runs the appearance code against portals that the tests themselves put on the session bus. One
 * portal answers a Read at once; the other stores the calls and answers when told, which lets a
 * test place a change between question and answer. Values travel from the portal through the
 * reader to the controller, which sets the application's palette and contrast. Bus traffic arrives
 * through the event loop, so tests wait for a condition before they check what it brought.
 */
#include "DesignViewsSupport.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/views/AppearanceController.hpp"
#include "app/shell/views/QtShellHost.hpp"
#include "platform/qt/DesktopAnimationSetting.hpp"
#include "platform/qt/DesktopColorScheme.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QObject>
#include <QStyle>

#include <map>
#include <vector>

namespace velmora::testing {

// A stand-in for xdg-desktop-portal's Settings interface, under a name of its own so that the
// other test programs on the session bus never meet it.
class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint colorScheme = 0;
    // While unset, Read answers that the setting is not known, as a portal without this key would.
    std::optional<uint> contrast;

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key) {
        if (nameSpace == "org.freedesktop.appearance" && key == "color-scheme") return wrap(colorScheme);
        if (nameSpace == "org.freedesktop.appearance" && key == "contrast" && contrast) return wrap(*contrast);
        // The error reply takes the place of the return value, so the empty variant below is not
        // sent to the caller.
        sendErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found");
        return {};
    }

public:
    // Read answers a variant that holds a variant.
    static QDBusVariant wrap(uint value) { return QDBusVariant(QVariant::fromValue(QDBusVariant(value))); }

    // Sends the signal only; colorScheme and contrast stay as they are, so a later Read would
    // still give the old value. The value is wrapped once here but twice in a Read answer.
    void announce(const QString& key, uint value) {
        QDBusMessage signal = QDBusMessage::createSignal(DesktopColorScheme::path, "org.freedesktop.portal.Settings",
                                                         "SettingChanged");
        signal << QString("org.freedesktop.appearance") << key << QVariant::fromValue(QDBusVariant(value));
        QDBusConnection::sessionBus().send(signal);
    }
};

// A portal that takes every Read and answers none until it is told to: a slow portal, or one
// that never comes. It is on a connection of its own, so that a reader that waited for it on the
// main thread would keep it from seeing the call at all.
class HeldPortal : public QDBusVirtualObject {
public:
    // In the initialisers serviceName is the parameter, not the member, which is set after bus.
    // The name also labels the connection, and connectToBus opens a separate one for it instead of
    // sharing sessionBus().
    explicit HeldPortal(const QString& serviceName)
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, serviceName)), serviceName(serviceName) {}
    ~HeldPortal() override {
        bus.unregisterObject(DesktopColorScheme::path);
        bus.unregisterService(serviceName);
        QDBusConnection::disconnectFromBus(serviceName);
    }
    // The object is registered before the name, so whoever sees the name appear can already call
    // it.
    bool serve() {
        return bus.isConnected() && bus.registerVirtualObject(DesktopColorScheme::path, this) &&
               bus.registerService(serviceName);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        // The message is kept because a reply has to be created from the call it answers.
        // Returning true tells Qt that the call is taken care of; with false Qt would send an
        // error reply itself and the Read would not stay open.
        if (message.member() == QLatin1String("Read")) asked.push_back(message);
        return true;
    }

    // Answers the Reads asked so far, each from `values` or as a setting it does not know.
    void answer(const std::map<std::pair<QString, QString>, QVariant>& values) {
        for (const QDBusMessage& call : asked) {
            const auto found = values.find({call.arguments().value(0).toString(), call.arguments().value(1).toString()});
            bus.send(found == values.end()
                         ? call.createErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found")
                         : call.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(found->second))))));
        }
        // Each call is answered once, and the next wait for two calls starts counting from zero.
        asked.clear();
    }
    void announce(const QString& nameSpace, const QString& key, const QVariant& value) {
        QDBusMessage signal = QDBusMessage::createSignal(DesktopColorScheme::path, "org.freedesktop.portal.Settings",
                                                         "SettingChanged");
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        bus.send(signal);
    }

    QDBusConnection bus;
    QString serviceName;
    std::vector<QDBusMessage> asked;
};

namespace {

class DesktopAppearanceTest : public DesignViewTest {
protected:
    void SetUp() override {
        DesignViewTest::SetUp();
        bus = QDBusConnection::sessionBus();
        // A skip here leaves out the test body, but TearDown still runs, which is why it checks
        // the connection before using it.
        if (!bus.isConnected()) GTEST_SKIP() << "no session bus";
        // The process id keeps apart the names of test programs that run side by side.
        serviceName = QString("org.velmora.test.Portal%1").arg(QCoreApplication::applicationPid());
        ASSERT_TRUE(bus.registerService(serviceName));
        ASSERT_TRUE(bus.registerObject(DesktopColorScheme::path, &portal, QDBusConnection::ExportAllSlots));
    }
    void TearDown() override {
        if (bus.isConnected()) {
            bus.unregisterObject(DesktopColorScheme::path);
            bus.unregisterService(serviceName);
        }
        // The contrast belongs to the whole application, so an increased one left by a test would
        // change the accents in the next.
        DesignStyle::setApplicationContrast(ColorSchemeContrast::standard);
        DesignViewTest::TearDown();
    }

    std::unique_ptr<DesktopColorScheme> reader() {
        return std::make_unique<DesktopColorScheme>(bus, 2000, nullptr, serviceName);
    }

    // The reader follows the portal's name once the bus has told it the name's owner, which it
    // learns asynchronously: the change is announced again until it has arrived.
    bool announceUntil(const QString& key, uint value, const std::function<bool()>& arrived) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            // Repeating the signal does not disturb tests that count changes, because a value the
            // reader already has is not reported again.
            portal.announce(key, value);
            if (waitUntil(arrived, 100)) return true;
        }
        return false;
    }

    // QDBusConnection has no default constructor, so the member is built from a name and SetUp
    // then assigns the session bus.
    QDBusConnection bus{QString()};
    QString serviceName;
    FakePortalSettings portal;
};

// Variants are opened layer by layer until a number is reached; wrap(1) arrives here in two. A
// signed 7 is accepted, -1 is refused rather than turned into a huge unsigned value, and text or
// an invalid variant gives nothing.
TEST(DesktopColorSchemeUnwrapTest, NumbersInsideVariants) {
    EXPECT_EQ(DesktopColorScheme::unwrapNumber(QVariant(1u)), 1u);
    EXPECT_EQ(DesktopColorScheme::unwrapNumber(QVariant::fromValue(QDBusVariant(2u))), 2u);
    EXPECT_EQ(DesktopColorScheme::unwrapNumber(QVariant::fromValue(FakePortalSettings::wrap(1))), 1u);
    EXPECT_EQ(DesktopColorScheme::unwrapNumber(QVariant(7)), 7u);
    EXPECT_EQ(DesktopColorScheme::unwrapNumber(QVariant(-1)), std::nullopt);
    EXPECT_EQ(DesktopColorScheme::unwrapNumber(QVariant(QString("dark"))), std::nullopt);
    EXPECT_EQ(DesktopColorScheme::unwrapNumber(QVariant()), std::nullopt);
}

TEST_F(DesktopAppearanceTest, ReadsThePortalAndFollowsItsChanges) {
    portal.colorScheme = 1;
    auto desktop = reader();
    ASSERT_TRUE(waitUntil([&] { return desktop->colorScheme() == 1u; }));
    EXPECT_EQ(desktop->contrast(), std::nullopt) << "a portal that does not know the key";
    int changes = 0;
    QObject::connect(desktop.get(), &DesktopColorScheme::changed, [&] { ++changes; });
    ASSERT_TRUE(announceUntil("color-scheme", 2, [&] { return changes >= 1; }));
    EXPECT_EQ(changes, 1) << "the same value again is no change";
    EXPECT_EQ(desktop->colorScheme(), 2u);
    // Three signals in a row: another key, the value already held, and a new contrast. Only the
    // last may count. Signals from one sender arrive in order, so once changes is 2 the first two
    // have been dealt with.
    portal.announce("accent-color", 3);
    portal.announce("color-scheme", 2);
    portal.announce("contrast", 1);
    ASSERT_TRUE(waitUntil([&] { return changes == 2; }));
    EXPECT_EQ(desktop->contrast(), 1u);
    EXPECT_EQ(desktop->colorScheme(), 2u);
}

TEST_F(DesktopAppearanceTest, WithoutAPortalNothingIsKnown) {
    DesktopColorScheme desktop(bus, 500, nullptr, "org.velmora.test.NobodyHere");
    EXPECT_EQ(desktop.colorScheme(), std::nullopt);
    EXPECT_EQ(desktop.contrast(), std::nullopt);
}

TEST_F(DesktopAppearanceTest, TheControllerAppliesTheTokensPaletteAndFollowsTheDesktop) {
    portal.colorScheme = 1;
    AppearanceController controller(reader());
    controller.apply(AppAppearance::system);
    ASSERT_TRUE(waitUntil([&] { return controller.scheme() == ColorScheme::dark; }));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), DesignPalette::make(ColorScheme::dark).color(QPalette::Window));
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight),
              DesignStyle::toQColor(SettingsTheme::accent(ColorScheme::dark, ColorSchemeContrast::standard)));

    // The desktop turns light, then asks for more contrast.
    ASSERT_TRUE(announceUntil("color-scheme", 2, [&] { return controller.scheme() == ColorScheme::light; }));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgb(),
              DesignPalette::make(ColorScheme::light).color(QPalette::Window).rgb());
    // Only the contrast changes now, so the scheme stays light and the highlight moves to the
    // high-contrast accent for light.
    ASSERT_TRUE(
        announceUntil("contrast", 1, [&] { return controller.contrast() == ColorSchemeContrast::increased; }));
    EXPECT_EQ(DesignStyle::applicationContrast(), ColorSchemeContrast::increased);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight),
              DesignStyle::toQColor(SettingsTheme::accentHighContrast(ColorScheme::light)));

    // A forced choice wins over the desktop.
    controller.apply(AppAppearance::dark);
    // No wait is needed: a forced choice does not depend on the portal.
    EXPECT_EQ(controller.scheme(), ColorScheme::dark);
    portal.announce("color-scheme", 2);
    // The expected result is no change, so there is no condition to wait for; a few rounds of the
    // event loop give the signal a chance to arrive.
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_EQ(controller.scheme(), ColorScheme::dark);
}

// The launch never waits for the portal: until it answers, the desktop palette decides, and its
// answer is applied when it comes, however late; a change it announced in the meantime is newer
// than that answer and stays.
TEST_F(DesignViewTest, APortalThatAnswersLateHoldsNothingUp) {
    HeldPortal portal(QString("org.velmora.test.HeldPortal%1").arg(QCoreApplication::applicationPid()));
    if (!portal.bus.isConnected()) GTEST_SKIP() << "no session bus";
    ASSERT_TRUE(portal.serve());
    const QString appearance = DesktopColorScheme::appearanceNamespace;

    AppearanceController controller(std::make_unique<DesktopColorScheme>(QDBusConnection::sessionBus(), 2000, nullptr,
                                                                         portal.serviceName));
    controller.apply(AppAppearance::system);
    // Checked with no wait after apply: the Reads are still unanswered, and the palette, light at
    // this point, decides.
    EXPECT_EQ(controller.scheme(), ColorScheme::light) << "the desktop palette's answer, at once";
    EXPECT_EQ(controller.desktopAppearance().colorScheme, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return portal.asked.size() == 2; })) << "both keys asked for";
    // The contrast key is left out, so that Read gets the not-found error.
    portal.answer({{{appearance, "color-scheme"}, 1u}});
    ASSERT_TRUE(waitUntil([&] { return controller.scheme() == ColorScheme::dark; })) << "the late answer applied";
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), DesignPalette::make(ColorScheme::dark).color(QPalette::Window));

    DesktopAnimationSetting animations(QDBusConnection::sessionBus(), 2000, nullptr, portal.serviceName);
    EXPECT_FALSE(animations.reducesMotion()) << "animations run until the portal says otherwise";
    ASSERT_TRUE(waitUntil([&] { return portal.asked.size() == 2; }));
    // A value of 0.0 under the KDE key means reduced motion; the other key asked for gets the
    // error reply.
    portal.answer({{{DesktopAnimationSetting::kdeNamespace, DesktopAnimationSetting::kdeKey}, 0.0}});
    ASSERT_TRUE(waitUntil([&] { return animations.reducesMotion(); }));

    // The desktop turns light while the answer to a new ask (dark, from before) is on its way.
    DesktopColorScheme desktop(QDBusConnection::sessionBus(), 2000, nullptr, portal.serviceName);
    // These two Reads stay unanswered in asked while the change is announced below.
    ASSERT_TRUE(waitUntil([&] { return portal.asked.size() == 2; }));
    QElapsedTimer following;
    following.start();
    // The result of waitUntil can be ignored because the loop tests the same condition itself.
    while (desktop.colorScheme() != 2u && following.elapsed() < 5000) {
        portal.announce(appearance, "color-scheme", 2u);
        waitUntil([&] { return desktop.colorScheme() == 2u; }, 100);
    }
    ASSERT_EQ(desktop.colorScheme(), 2u);
    // Both answers are older than the change, but only the scheme was announced. The contrast of 1
    // is therefore taken and the scheme of 1 dropped: which value is newer is decided for each
    // key.
    portal.answer({{{appearance, "color-scheme"}, 1u}, {{appearance, "contrast"}, 1u}});
    ASSERT_TRUE(waitUntil([&] { return desktop.contrast() == 1u; }));
    EXPECT_EQ(desktop.colorScheme(), 2u) << "the older answer, come after the change, is dropped";
}

TEST_F(DesignViewTest, WithoutAPortalTheDesktopPaletteDecides) {
    // Set before the controller is built, so that it has a dark palette to judge by when it has no
    // reader.
    QApplication::setPalette(DesignPalette::make(ColorScheme::dark));
    AppearanceController dark(nullptr);
    dark.apply(AppAppearance::system);
    EXPECT_EQ(dark.scheme(), ColorScheme::dark);
    EXPECT_EQ(dark.desktopAppearance().colorScheme, std::nullopt);
    dark.apply(AppAppearance::light);
    EXPECT_EQ(dark.scheme(), ColorScheme::light);
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 200);
}

// The shell's palette is the tokens' (the host's one change for the design system).
TEST_F(DesignViewTest, TheShellHostUsesTheTokensPalette) {
    // The host takes the appearance as text, and each call must replace the palette of the whole
    // application at once, with no wait for a portal.
    QtShellHost host;
    host.applyAppearance("dark");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), DesignPalette::make(ColorScheme::dark).color(QPalette::Window));
    EXPECT_EQ(QApplication::palette().color(QPalette::Link),
              DesignStyle::toQColor(SettingsTheme::accent(ColorScheme::dark, ColorSchemeContrast::standard)));
    host.applyAppearance("light");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), DesignPalette::make(ColorScheme::light).color(QPalette::Window));
}

} // namespace
} // namespace velmora::testing

#include "AppearanceViewTests.moc"
