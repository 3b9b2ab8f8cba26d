#pragma once

// A session manager over the scripted identity client on a manual executor, signed in to one
// account, for the sync pass binding and the backup members.

#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/identity/AccountSessionStores.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/core/account_session_manager/AccountSessionFakes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace velmora::testing {

class SignedInSessionTest : public ::testing::Test, public ManualSessionTime {
public:
    static constexpr const char* firstAccount = "0f6a3d52-7c1e-4b8a-9d3f-2e5b6c7d8e9f";
    static constexpr const char* otherAccount = "8c1d2e3f-4a5b-4c6d-8e7f-9a0b1c2d3e4f";
    static constexpr const char* firstSignIn = "3b9e4c21-5d6f-4a7b-8c9d-0e1f2a3b4c5d";

    // Signed in to firstAccount; the token's "sub" is the account and its "origin_jti" the sign-in.
    void buildSignedIn() {
        store->stored = makeSession(firstAccount, firstSignIn, firstAccount, in(3600), "kim@velmora.test");
        AccountSessionManager::Dependencies d;
        d.auth = auth;
        d.store = store;
        d.vaultKeyStore = vaultKeys;
        d.clock = clock;
        d.notificationCenter = center;
        d.executor = &executor;
        manager = AccountSessionManager::make(std::move(d));
    }



    std::shared_ptr<ScriptedAuth> auth = std::make_shared<ScriptedAuth>(executor);
    std::shared_ptr<ScriptedSessionStore> store = std::make_shared<ScriptedSessionStore>();
    std::shared_ptr<RecordingVaultKeyStore> vaultKeys = std::make_shared<RecordingVaultKeyStore>();
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    std::shared_ptr<AccountSessionManager> manager;
};

} // namespace velmora::testing
