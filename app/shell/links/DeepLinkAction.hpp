#pragma once

#include <string>

namespace velmora {

// One step the link intake performs, in the order the planner lists them.
//   presentInvitation     open the join-pinboard window with `token` filled in
//   deliverAddAccount     put `email` and `secretKey` in AddAccountLinkInbox::shared()
//                         and post "addAccountDeepLink"
//   selectAccountPane     write "AccountSync" under "selectedSettingsTab"
//   openSettings          open the Settings window
//   postEmailConfirmed    post "emailConfirmationDeepLink"
//   logIgnoredSSOCallback log "Ignoring stray sso/callback deep link — no live auth session"
//   deliverAuthCallback   hand `url` to AuthCallbackInbox::shared(), the browser sign-in
//                         waiting for it; with none waiting, log
//                         "Ignoring stray auth/callback deep link — no sign-in is waiting"
//   logIgnoredInvitation  log "Invitation deep link received — collaboration is disabled in this build"
// Equal when the same kind with equal texts.
struct DeepLinkAction {
    enum class Kind {
        presentInvitation,
        deliverAddAccount,
        selectAccountPane,
        openSettings,
        postEmailConfirmed,
        logIgnoredSSOCallback,
        logIgnoredInvitation,
        deliverAuthCallback,
    };

    static constexpr const char* addAccountNotification = "addAccountDeepLink";
    static constexpr const char* emailConfirmedNotification = "emailConfirmationDeepLink";
    static constexpr const char* selectedSettingsTabKey = "selectedSettingsTab";
    static constexpr const char* accountSettingsTab = "AccountSync";
    static constexpr const char* ignoredSSOCallbackMessage = "Ignoring stray sso/callback deep link — no live auth session";
    static constexpr const char* ignoredAuthCallbackMessage =
        "Ignoring stray auth/callback deep link — no sign-in is waiting";
    static constexpr const char* ignoredInvitationMessage =
        "Invitation deep link received — collaboration is disabled in this build";

    Kind kind = Kind::openSettings;
    std::string token;
    std::string email;
    std::string secretKey;
    std::string url;

    static DeepLinkAction presentInvitation(std::string token) {
        return {Kind::presentInvitation, std::move(token), {}, {}, {}};
    }
    static DeepLinkAction deliverAddAccount(std::string email, std::string secretKey) {
        return {Kind::deliverAddAccount, {}, std::move(email), std::move(secretKey), {}};
    }
    static DeepLinkAction deliverAuthCallback(std::string url) { return {Kind::deliverAuthCallback, {}, {}, {}, std::move(url)}; }
    static DeepLinkAction of(Kind kind) { return {kind, {}, {}, {}, {}}; }

    bool operator==(const DeepLinkAction&) const = default;
};

} // namespace velmora
