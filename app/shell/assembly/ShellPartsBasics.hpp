#pragma once

#include <filesystem>

namespace velmora {

class Clock;
class Executor;
class KeyRotationManager;
class KeychainManager;
class NotificationCenter;
class PopupVisibilityRoad;
class SecurityLockdownRoad;
class UserDefaults;

// What the container hands every feature's parts alike: where they run, the clock, the
// settings, the notices, the popup's showing and hiding, the security lockdowns, the keychain and its rotation, and the data folder. Everything named
// here outlives the parts.
struct ShellPartsBasics {
    Executor* main = nullptr;
    Executor* background = nullptr;
    const Clock* clock = nullptr;
    UserDefaults* settings = nullptr;
    NotificationCenter* notificationCenter = nullptr;
    PopupVisibilityRoad* popupVisibility = nullptr;
    SecurityLockdownRoad* securityLockdown = nullptr;
    KeychainManager* keychain = nullptr;
    KeyRotationManager* keyRotation = nullptr;
    std::filesystem::path dataFolder;
    // In testing mode the user's deletions leave nothing in the settings.
    bool testingMode = false;
};

} // namespace velmora
