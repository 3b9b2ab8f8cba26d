#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class UrlComponents;

// What one "velmora:" link asks for. Parsing never fails: anything malformed or
// unexpected is `unknown`.
//
// Grammar (the route key is the lower-cased host, when not empty, followed by
// the lower-cased non-empty path pieces; query names and values keep their case):
//   confirmed                      → confirmed
//   sso/callback                   → ssoCallback
//   auth/callback?…                → authCallback (the whole link kept, for the browser sign-in)
//   invitation?token=<token>       → invitation (the first "token" item decides)
//   add-account?email=<e>&key=<k>  → addAccount (exactly one of each)
struct DeepLinkRoute {
    enum class Kind { invitation, addAccount, confirmed, ssoCallback, authCallback, unknown };

    struct QueryItem {
        std::string name;
        std::optional<std::string> value;
    };

    Kind kind = Kind::unknown;
    std::string token;     // invitation
    std::string email;     // addAccount: the trimmed address, case kept
    std::string secretKey; // addAccount: the Secret Key in canonical form
    std::string url;       // authCallback: the link as it came (it carries the authorization code)

    static DeepLinkRoute invitation(std::string token);
    static DeepLinkRoute addAccount(std::string email, std::string secretKey);
    static DeepLinkRoute confirmed() { return {Kind::confirmed, {}, {}, {}, {}}; }
    static DeepLinkRoute ssoCallback() { return {Kind::ssoCallback, {}, {}, {}, {}}; }
    static DeepLinkRoute authCallback(std::string url) { return {Kind::authCallback, {}, {}, {}, std::move(url)}; }
    static DeepLinkRoute unknown() { return {}; }

    static DeepLinkRoute parse(std::string_view url);
    // The route key of a parsed link: its host, when not empty, then its non-empty path pieces,
    // each percent-decoded (as it came where it does not decode) and lower-cased.
    static std::vector<std::string> routeKey(const UrlComponents& url);
    // The add-account route of a link's query items (names matched exactly).
    static DeepLinkRoute parseAddAccount(const std::vector<QueryItem>& items);
    // Exactly the texts the invitation manager's carried-token format check
    // accepts: 32 to 128 characters of the URL-safe Base64 alphabet, or a
    // signed token (payload "." signature in standard Base64, up to the
    // signed-token length limit).
    static bool isValidInvitationToken(std::string_view token);
    // The address check of add-account links (SetupCodeLink::isAcceptableEmail).
    static bool isAcceptableEmail(std::string_view trimmedEmail);

    bool operator==(const DeepLinkRoute&) const = default;
};

} // namespace velmora
