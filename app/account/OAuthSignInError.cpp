/*
 * Builds the exception for each way a sign-in can end without a code. The factories are the way
 * in, as the constructor is private, and each fills just the fields its kind uses. The what() text
 * is derived from those same fields, so equality compares the fields and leaves the text out.
 */
#include "app/account/OAuthSignInError.hpp"

namespace velmora {

namespace {

std::string signInErrorDescription(OAuthSignInError::Kind kind, const std::string& reason,
                                   std::optional<ProviderSignInRefusal> refusal) {
    switch (kind) {
    case OAuthSignInError::Kind::provider:
        return reason;
    // Dereferences `refusal`, so this kind must come with a value; the refused() factory always
    // passes one.
    case OAuthSignInError::Kind::refused:
        return "The account service refused the sign-in (" + std::string(rawValue(*refusal)) + ").";
    case OAuthSignInError::Kind::cancelled:
        return "The sign-in was cancelled.";
    case OAuthSignInError::Kind::noPresentationAnchor:
        return "There is no window to show the sign-in in.";
    // Leaves the switch for the last return, which also gives a value outside the enumeration a
    // text.
    case OAuthSignInError::Kind::stateMismatch:
        break;
    }
    return "The sign-in's answer does not belong to this sign-in.";
}

} // namespace

// The base class is initialised before the members, so the description reads `reason` before it is
// moved into reason_.
OAuthSignInError::OAuthSignInError(Kind kind, std::string reason, std::optional<ProviderSignInRefusal> refusal)
    : std::runtime_error(signInErrorDescription(kind, reason, refusal)), kind_(kind), reason_(std::move(reason)),
      refusal_(refusal) {}

OAuthSignInError OAuthSignInError::provider(std::string reason) { return {Kind::provider, std::move(reason), {}}; }
OAuthSignInError OAuthSignInError::refused(ProviderSignInRefusal refusal) { return {Kind::refused, {}, refusal}; }
OAuthSignInError OAuthSignInError::cancelled() { return {Kind::cancelled, {}, {}}; }
OAuthSignInError OAuthSignInError::noPresentationAnchor() { return {Kind::noPresentationAnchor, {}, {}}; }
OAuthSignInError OAuthSignInError::stateMismatch() { return {Kind::stateMismatch, {}, {}}; }

bool operator==(const OAuthSignInError& lhs, const OAuthSignInError& rhs) {
    return lhs.kind_ == rhs.kind_ && lhs.reason_ == rhs.reason_ && lhs.refusal_ == rhs.refusal_;
}

} // namespace velmora
