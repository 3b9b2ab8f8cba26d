/*
 * Checks that the desktop's animation setting is read, followed and passed on to the onboarding
 * controls. A fake portal is registered on the session bus under a name of its own, and the
 * setting under test is pointed at that name: it gets its first values through Read and later
 * changes through the SettingChanged signal. Both arrive by way of the event loop, so the tests
 * wait for a result instead of reading it at once. Values for a test must be in the portal before
 * the reader is made.
 */
#include "OnboardingLookViewSupport.hpp"

#include "app/onboarding/views/OnboardingComponents.hpp"
#include "platform/qt/DesktopAnimationSetting.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMouseEvent>

#include <map>
#include <memory>

namespace velmora::testing {

// A stand-in for the portal's Settings interface, under a name of its own, that knows the keys
// the test gives it.
class FakeAnimationPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Keyed by namespace and key, and answered by Read. announce() leaves the map as it is, so a
    // change sent as a signal does not alter later answers.
    std::map<std::pair<QString, QString>, QVariant> values;

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key) {
        const auto found = values.find({nameSpace, key});
        if (found == values.end()) {
            // The error takes the place of the normal reply, so the empty value returned below is
            // not sent.
            sendErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found");
            return {};
        }
        // Read answers a variant that holds a variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(found->second)));
    }

public:
    // Sends on the shared session connection, the one that owns the test's service name, so the
    // signal comes from the portal the reader follows. The value is wrapped so that it travels as
    // a D-Bus variant.
    void announce(const QString& nameSpace, const QString& key, const QVariant& value) {
        QDBusMessage signal = QDBusMessage::createSignal(DesktopAnimationSetting::path,
                                                         "org.freedesktop.portal.Settings", "SettingChanged");
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        QDBusConnection::sessionBus().send(signal);
    }
};

namespace {

// GNOME's key holds a boolean and KDE's a factor, where 0 means no animation.
const QString gnome = DesktopAnimationSetting::gnomeNamespace;
const QString gnomeKey = DesktopAnimationSetting::gnomeKey;
const QString kde = DesktopAnimationSetting::kdeNamespace;
const QString kdeKey = DesktopAnimationSetting::kdeKey;

// The result has three states: on, off, and nothing when the value can't be read as either. The
// text "no" is such a value and doesn't count as off.
TEST(DesktopAnimationSettingValueTest, BooleansAndFactors) {
    EXPECT_EQ(DesktopAnimationSetting::animationsEnabledFrom(QVariant(true)), true);
    EXPECT_EQ(DesktopAnimationSetting::animationsEnabledFrom(QVariant::fromValue(QDBusVariant(false))), false);
    EXPECT_EQ(DesktopAnimationSetting::animationsEnabledFrom(QVariant(0.0)), false);
    EXPECT_EQ(DesktopAnimationSetting::animationsEnabledFrom(QVariant(0.5)), true);
    EXPECT_EQ(DesktopAnimationSetting::animationsEnabledFrom(QVariant(QString("no"))), std::nullopt);
    EXPECT_EQ(DesktopAnimationSetting::animationsEnabledFrom(QVariant()), std::nullopt);
}

class OnboardingReduceMotionTest : public OnboardingLookViewTest {
protected:
    void SetUp() override {
        bus = QDBusConnection::sessionBus();
        // A skip here leaves out the test's body, but TearDown still runs, which is why it asks
        // for the connection again.
        if (!bus.isConnected()) GTEST_SKIP() << "no session bus";
        // The process id keeps test programs that run at the same time from claiming the same
        // name.
        serviceName = QString("org.velmora.test.AnimationPortal%1").arg(QCoreApplication::applicationPid());
        ASSERT_TRUE(bus.registerService(serviceName));
        // Exports the slots, so Read can be called over the bus while announce stays a plain
        // method.
        ASSERT_TRUE(bus.registerObject(DesktopAnimationSetting::path, &portal, QDBusConnection::ExportAllSlots));
    }
    void TearDown() override {
        if (!bus.isConnected()) return;
        // The connection outlives the fixture, so the path has to be freed before the portal
        // member is destroyed and the next test registers its own.
        bus.unregisterObject(DesktopAnimationSetting::path);
        bus.unregisterService(serviceName);
    }

    std::unique_ptr<DesktopAnimationSetting> reader() {
        return std::make_unique<DesktopAnimationSetting>(bus, 2000, nullptr, serviceName);
    }

    // The reader follows the portal's name once the bus has told it the owner, asynchronously:
    // the change is announced again until it has arrived.
    bool announceUntil(const QString& nameSpace, const QString& key, const QVariant& value,
                       const std::function<bool()>& arrived) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            portal.announce(nameSpace, key, value);
            // Waiting turns the event loop, without which the signal would not be taken in.
            // Sending the same value again changes nothing for the reader.
            if (waitFor(arrived, 100)) return true;
        }
        return false;
    }

    // QDBusConnection has no default constructor, so the member starts with a name and SetUp
    // replaces it with the session bus.
    QDBusConnection bus{QString()};
    QString serviceName;
    FakeAnimationPortal portal;
};

TEST_F(OnboardingReduceMotionTest, ReadsGnomeThenKdeAndNothingMeansMotion) {
    const struct {
        std::map<std::pair<QString, QString>, QVariant> values;
        // Nothing known is kept apart from off: it gives nullopt here and no reduced motion.
        std::optional<bool> enabled;
        bool reduces;
    } cases[] = {
        {{}, std::nullopt, false},
        {{{{gnome, gnomeKey}, false}}, false, true},
        {{{{gnome, gnomeKey}, true}}, true, false},
        {{{{kde, kdeKey}, 0.0}}, false, true},
        {{{{kde, kdeKey}, 1.0}}, true, false},
        // GNOME's own key wins where a portal knows both.
        {{{{gnome, gnomeKey}, true}, {{kde, kdeKey}, 0.0}}, true, false},
    };
    for (const auto& c : cases) {
        portal.values = c.values;
        const auto setting = reader();
        // The answers come in later; once they are all in, nothing changes any more.
        EXPECT_TRUE(waitFor([&] { return setting->animationsEnabled() == c.enabled; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(setting->animationsEnabled(), c.enabled);
        EXPECT_EQ(setting->reducesMotion(), c.reduces);
    }
}

// The window follows the desktop: a button under it stops scaling its press once animations
// are switched off.
TEST_F(OnboardingReduceMotionTest, WindowFollowsTheDesktopSetting) {
    portal.values = {{{gnome, gnomeKey}, true}};
    // Declared before the window, so it is destroyed after the window and button that follow it.
    const auto setting = reader();
    ASSERT_TRUE(waitFor([&] { return setting->animationsEnabled() == true; }));
    QWidget window;
    auto* button = new OnboardingPrimaryButton("Continue", OnboardingPalette::light(), nullptr, &window);
    OnboardingViewSupport::followDesktopAnimationSetting(&window, *setting);
    EXPECT_FALSE(OnboardingViewSupport::reduceMotionOf(button));

    ASSERT_TRUE(announceUntil(gnome, gnomeKey, false, [&] { return setting->reducesMotion(); }));
    EXPECT_TRUE(OnboardingViewSupport::reduceMotionOf(button));
    button->resize(button->sizeHint());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), button->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    EXPECT_DOUBLE_EQ(button->currentScale(), 1.0);
    // The press still shows in the colour; reduced motion takes away just the scaling.
    EXPECT_TRUE(colorNear(button->currentFill(), OnboardingViewSupport::qColor(OnboardingPalette::light().btnPressed)));

    // A setting of another namespace and type comes first and must not disturb the one that
    // follows. Single announcements are enough now, since the earlier change has shown that
    // signals get through.
    portal.announce("org.freedesktop.appearance", "color-scheme", 1u);
    portal.announce(gnome, gnomeKey, true);
    ASSERT_TRUE(waitFor([&] { return !OnboardingViewSupport::reduceMotionOf(button); }));
}

} // namespace
} // namespace velmora::testing

#include "OnboardingReduceMotionViewTests.moc"
