/*
 * Calls the slots of a lock boundary source in a fixed order, gathers what its observer is told in
 * one vector and compares the whole sequence, so a missing, extra or reordered event fails.
 */
#include "app/crypto/views/DBusLockBoundarySource.hpp"

#include <QCoreApplication>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

// The D-Bus signals arrive as slot calls; these drive the slots by hand and
// check which boundary each one reports. Without a bus the source still builds.
TEST(DBusLockBoundarySourceTest, SignalsMapToBoundaries) {
    // QCoreApplication refers to argc and argv for as long as it lives, hence the static storage.
    static char name[] = "velmora_tests";
    static char* argv[] = {name, nullptr};
    static int argc = 1;
    std::unique_ptr<QCoreApplication> ownApp;
    // Qt allows one application object in a process, and another test may already have made it.
    if (!QCoreApplication::instance()) ownApp = std::make_unique<QCoreApplication>(argc, argv);

    DBusLockBoundarySource source;
    std::vector<LockBoundaryEvent> seen;
    ObservationToken token = source.observe([&](LockBoundaryEvent event) { seen.push_back(event); });

    source.onPrepareForSleep(true);
    source.onPrepareForSleep(false);
    source.onSessionLock();
    source.onSessionUnlock();
    source.onSessionPropertiesChanged("org.freedesktop.login1.Session", {{"Active", false}}, {});
    source.onSessionPropertiesChanged("org.freedesktop.login1.Session", {{"Active", true}}, {});
    // This call and the next must report nothing: one changes another property, the other comes
    // from another interface. Ten calls therefore give eight events.
    source.onSessionPropertiesChanged("org.freedesktop.login1.Session", {{"IdleHint", true}}, {});
    source.onSessionPropertiesChanged("org.freedesktop.login1.User", {{"Active", true}}, {});
    source.onScreenSaverActiveChanged(true);
    source.onScreenSaverActiveChanged(false);

    const std::vector<LockBoundaryEvent> expected = {
        LockBoundaryEvent::willSleep,           LockBoundaryEvent::didWake,
        LockBoundaryEvent::screenLocked,        LockBoundaryEvent::screenUnlocked,
        LockBoundaryEvent::sessionDidResignActive, LockBoundaryEvent::sessionDidBecomeActive,
        LockBoundaryEvent::screensaverDidStart, LockBoundaryEvent::screensaverDidStop,
    };
    EXPECT_EQ(seen, expected);

    token.cancel();
    // The same call reported screenLocked earlier; after the cancel the count must stay at eight.
    source.onSessionLock();
    EXPECT_EQ(seen.size(), expected.size());
}

} // namespace
} // namespace velmora
