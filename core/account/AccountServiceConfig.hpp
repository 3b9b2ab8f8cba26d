#pragma once

#include <optional>
#include <string>
#include <utility>

namespace velmora {

class UserDefaults;

// The account service's identity provider: a Cognito user pool.
struct AccountServiceIdentity {
    // The AWS region of the user pool ("us-east-1").
    std::string region = "us-east-1";
    // The user pool's app client identifier, sent with every user-pool call.
    std::string userPoolClientID;

    bool operator==(const AccountServiceIdentity&) const = default;
};

// Where the account service lives: the account API's base URL, the identity
// provider (a Cognito user pool, by region and app client) and the origin of the
// hosted sign-in pages. This build ships no account service: every field comes
// from a deployment setting with no default for the URL and the client, and
// everything that would talk to the service takes its own offline path while
// they are unset.
struct AccountServiceConfig {
    static constexpr const char* urlSettingKey = "velmora.account.serviceURL";
    static constexpr const char* identityRegionSettingKey = "velmora.account.identityRegion";
    static constexpr const char* userPoolClientIDSettingKey = "velmora.account.userPoolClientID";
    static constexpr const char* hostedSignInDomainSettingKey = "velmora.account.hostedSignInDomain";
    // Where the service's signed storage URLs may point besides its own origin.
    static constexpr const char* storageURLSettingKey = "velmora.account.storageURL";
    static constexpr const char* defaultIdentityRegion = "us-east-1";

    // The identity provider: a Cognito user pool.
    using Identity = AccountServiceIdentity;

    // Memberwise. A configuration for the account API alone (the feedback
    // client's) may leave the identity and the hosted sign-in out.
    explicit AccountServiceConfig(std::string url, Identity identity = {},
                                  std::optional<std::string> authDomain = std::nullopt)
        : url(std::move(url)), identity(std::move(identity)), authDomain(std::move(authDomain)) {}

    // The account API's base: an https origin without a path.
    std::string url;
    Identity identity;
    // The origin of the hosted sign-in pages; none: provider sign-in is not configured.
    std::optional<std::string> authDomain;
    // The origin of the service's large-payload storage; none: the account API's own origin only.
    std::optional<std::string> storageOrigin{};

    bool operator==(const AccountServiceConfig&) const = default;

    // Whether the identity provider is configured too: what accounts need.
    bool hasIdentity() const { return !identity.userPoolClientID.empty(); }

    // The regional user-pool endpoint, "https://cognito-idp.<region>.amazonaws.com/".
    std::string identityEndpoint() const;

    // The configured service, or none. Each setting is trimmed of white space
    // and line breaks. None unless the URL is an https origin (a host, no path
    // beyond "/", no query, fragment or user). The client id may be unset (the
    // account API alone: the feedback client's needs; accounts stay off), and
    // when set it must be usable (1 to 128 letters, digits, "_" or "+"); the
    // region, when set, must be lower-case letters, digits and "-" (unset:
    // "us-east-1"); the hosted sign-in domain, when set, must be an https origin
    // too, and so must the storage origin. A value that is set but not usable makes the whole configuration
    // none: it is never half-used.
    static std::optional<AccountServiceConfig> configured(const UserDefaults& defaults);

    // True for "https://host[:port]" with at most a "/" after it.
    static bool isHTTPSOrigin(const std::string& text);
};

} // namespace velmora
