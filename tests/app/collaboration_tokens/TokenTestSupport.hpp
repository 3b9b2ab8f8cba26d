#pragma once

#include "app/collaboration/InvitationTokens.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "platform/crypto/HmacSha256.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/MemoryDefaultsStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/runtime/ManualClock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::testing {

// Where the keychain front keeps login-home data items.
inline const std::string loginDataService = "com.velmora.encryption.data";

inline std::unique_ptr<KeychainManager> keychainOver(std::shared_ptr<KeychainSeam> seam) {
    return std::make_unique<KeychainManager>(std::make_shared<KeychainSeamItems>(std::move(seam)),
                                             SecureEnclaveBackend::system(), false, std::nullopt, false);
}

// The signing key as the keyring holds it, read past the front.
inline std::optional<Bytes> storedSigningKey(KeychainSeam& seam) {
    const auto read =
        seam.read(KeychainQuery{loginDataService, InvitationTokens::signingKeyIdentifier, KeychainHome::login, false});
    return read.item ? std::optional<Bytes>(read.item->data) : std::nullopt;
}

// The code a failure of `body` carries, or nothing when it returns normally.
template <typename Body>
std::optional<InvitationTokenError::Code> tokenErrorOf(Body&& body) {
    try {
        body();
    } catch (const InvitationTokenError& error) {
        return error.code();
    }
    return std::nullopt;
}

// A memory keyring behind the real keychain front, a manual clock and
// in-memory defaults, with the token checks over them.
class TokenFixture : public ::testing::Test {
protected:
    std::shared_ptr<MemoryKeychainSeam> seam = std::make_shared<MemoryKeychainSeam>();
    std::unique_ptr<KeychainManager> keychain = keychainOver(seam);
    ManualClock clock;
    MemoryDefaultsStore* defaultsStore = nullptr;
    std::unique_ptr<UserDefaults> defaults = makeDefaults();
    InvitationTokens tokens{std::make_shared<KeychainInvitationSigningKeyStore>(*keychain), clock, *defaults};

    std::unique_ptr<UserDefaults> makeDefaults(DefaultsValue::Dictionary initial = {}) {
        auto store = std::make_unique<MemoryDefaultsStore>(std::move(initial));
        defaultsStore = store.get();
        return std::make_unique<UserDefaults>(std::move(store));
    }

    Date now() const { return Date::fromTimePoint(clock.wallNow()); }

    TokenPayload payload(double validForSeconds = 7 * 86400.5) const {
        TokenPayload value;
        value.invitationId = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
        value.pinboardId = *Uuid::parse("0D7F3C52-9A41-4B8E-B1D6-5E2A7C9F0A13");
        value.email = "ada@example.org";
        value.issuedAt = now();
        value.expiresAt = now().addingTimeInterval(validForSeconds);
        return value;
    }

    // The signed layout over any bytes, under the installation's key.
    std::string signBytes(const Bytes& body) {
        const SecureBytes key = tokens.getTokenSigningKey();
        const auto code = HmacSha256::authenticationCode(body, std::span<const std::uint8_t>(key.data(), key.size()));
        return Base64::encode(body) + "." + Base64::encode(code);
    }
    std::string signText(std::string_view json) { return signBytes(Bytes(json.begin(), json.end())); }
};

} // namespace velmora::testing
