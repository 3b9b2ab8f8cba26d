#pragma once

#include "core/account/identity/ProviderSignInRefusal.hpp"

#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

// Why a browser sign-in with an identity provider did not give an authorization code.
//   provider(reason)      the sign-in did not complete; `reason` is a short text (one of
//                         the constants below, or a standard OAuth error code), shown
//                         after the provider's name
//   refused(refusal)      the account service refused the sign-in
//   cancelled             the user gave up (the provider answered "access_denied", a
//                         newer sign-in took over, or no answer came in time)
//   noPresentationAnchor  no window to attach a browser sheet to; the desktop's own
//                         browser needs none, so this build never reports it
//   stateMismatch         the answer does not belong to this sign-in, or the
//                         authorize URL carried no state
// Equal when the same case with equal values.
class OAuthSignInError : public std::runtime_error {
public:
    enum class Kind { provider, refused, cancelled, noPresentationAnchor, stateMismatch };

    static constexpr const char* couldNotOpenBrowser = "could not open the browser";
    static constexpr const char* noCallbackURL = "no callback URL";
    static constexpr const char* noAuthorizationCode = "no authorization code in callback";

    static OAuthSignInError provider(std::string reason);
    static OAuthSignInError refused(ProviderSignInRefusal refusal);
    static OAuthSignInError cancelled();
    static OAuthSignInError noPresentationAnchor();
    static OAuthSignInError stateMismatch();

    Kind kind() const { return kind_; }
    // provider: the reason; empty for every other case.
    const std::string& reason() const { return reason_; }
    // refused: the refusal; nothing for every other case.
    std::optional<ProviderSignInRefusal> refusal() const { return refusal_; }

    friend bool operator==(const OAuthSignInError& lhs, const OAuthSignInError& rhs);

private:
    OAuthSignInError(Kind kind, std::string reason, std::optional<ProviderSignInRefusal> refusal);

    Kind kind_;
    std::string reason_;
    std::optional<ProviderSignInRefusal> refusal_;
};

} // namespace velmora
