#include "app/shell/links/DeepLinkRoute.hpp"

#include "app/account/SetupCodeLink.hpp"
#include "app/collaboration/InvitationTokens.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"

namespace velmora {

namespace {

std::vector<DeepLinkRoute::QueryItem> queryItemsOf(const UrlComponents& url) {
    std::vector<DeepLinkRoute::QueryItem> items;
    for (auto& item : url.queryItems()) items.push_back({std::move(item.name), std::move(item.value)});
    return items;
}

} // namespace

std::vector<std::string> DeepLinkRoute::routeKey(const UrlComponents& url) {
    std::vector<std::string> key;
    if (const auto host = url.host; host && !host->empty()) {
        key.push_back(Text::lowercased(UrlComponents::percentDecode(*host).value_or(*host)));
    }
    std::string_view path = url.path;
    while (!path.empty()) {
        // Splitting comes before decoding, so an encoded slash stays inside its piece: a%2Fb is
        // one piece, not two.
        const auto slash = path.find('/');
        const std::string_view piece = path.substr(0, slash);
        // Skips the empty pieces that leading, doubled or trailing slashes leave: "/callback/"
        // yields just "callback".
        if (!piece.empty()) {
            key.push_back(Text::lowercased(UrlComponents::percentDecode(piece).value_or(std::string(piece))));
        }
        // Without a further slash this was the last piece; npos + 1 would wrap to 0 and the loop
        // would never advance.
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return key;
}

DeepLinkRoute DeepLinkRoute::invitation(std::string token) { return {Kind::invitation, std::move(token), {}, {}, {}}; }

DeepLinkRoute DeepLinkRoute::addAccount(std::string email, std::string secretKey) {
    return {Kind::addAccount, {}, std::move(email), std::move(secretKey), {}};
}

bool DeepLinkRoute::isAcceptableEmail(std::string_view trimmedEmail) {
    return SetupCodeLink::isAcceptableEmail(trimmedEmail);
}

bool DeepLinkRoute::isValidInvitationToken(std::string_view token) {
    return InvitationTokens::isCarriedTokenFormat(token);
}

DeepLinkRoute DeepLinkRoute::parseAddAccount(const std::vector<QueryItem>& items) {
    // These point into items, which outlives them.
    std::vector<const std::string*> emails;
    std::vector<const std::string*> keys;
    for (const auto& item : items) {
        // An item without a value is not counted, so a bare "email" beside "email=x" is no
        // duplicate.
        if (!item.value) continue;
        if (item.name == "email") emails.push_back(&*item.value);
        if (item.name == "key") keys.push_back(&*item.value);
    }
    // Two addresses or two keys are refused rather than one being picked.
    if (emails.size() != 1 || keys.size() != 1) return unknown();

    std::string email = Text::trimmingSpacesAndNewlines(*emails.front());
    if (!isAcceptableEmail(email)) return unknown();
    try {
        // The tag and secret are worked out from the address before it is moved into the route
        // below.
        const std::string tag = AccountSecretKey::accountTag(email);
        const std::string secret = AccountSecretKey::parse(*keys.front(), email);
        return addAccount(std::move(email), AccountSecretKey::format(tag, secret));
    } catch (const AccountSecretKeyError&) {
        return unknown();
    }
}

DeepLinkRoute DeepLinkRoute::parse(std::string_view text) {
    const auto url = UrlComponents::parse(text);
    if (!url || url->lowercasedScheme() != "velmora") return unknown();

    const std::vector<std::string> key = routeKey(*url);
    if (key == std::vector<std::string>{"confirmed"}) return confirmed();
    if (key == std::vector<std::string>{"sso", "callback"}) return ssoCallback();
    if (key == std::vector<std::string>{"auth", "callback"}) return authCallback(std::string(text));
    if (key == std::vector<std::string>{"invitation"}) {
        for (const auto& item : url->queryItems()) {
            if (item.name != "token") continue;
            // Returning here keeps a later valid token from rescuing a bad first one.
            if (!item.value || !isValidInvitationToken(*item.value)) return unknown();
            return invitation(*item.value);
        }
        return unknown();
    }
    if (key == std::vector<std::string>{"add-account"}) return parseAddAccount(queryItemsOf(*url));
    return unknown();
}

} // namespace velmora
