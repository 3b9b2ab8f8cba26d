/*
 * Runs a browser sign-in as a coroutine that waits for one answer from several possible sources.
 * authenticate registers with the inbox, starts a timer and only then opens the page. The
 * callback, an error from the inbox, the timer and a failed opening all lead to
 * PendingProviderSignIn::finish, where a latch lets the first one through. Links pass through
 * readCallback on the way, which checks the state and turns them into a code or an
 * OAuthSignInError.
 */
#include "app/account/SystemProviderAuthenticator.hpp"

#include "app/account/AuthCallbackInbox.hpp"
#include "app/account/DesktopBrowserOpener.hpp"
#include "core/account/identity/ProviderSignInRefusal.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <memory>
#include <vector>

namespace velmora {

namespace {

// Makes sure a sign-in's waiting task is resumed exactly once, whichever finisher comes first.
class ResumeLatch {
public:
    // True for the first caller only.
    bool claim() {
        // The test and the change happen under one lock, so two finishers racing each other cannot
        // both find the latch free.
        MutexLock lock(mutex_);
        if (claimed_) return false;
        claimed_ = true;
        return true;
    }

private:
    Mutex mutex_;
    bool claimed_ GUARDED_BY(mutex_) = false;
};

// One sign-in between opening the browser and its answer.
struct PendingProviderSignIn {
    ResumeLatch latch;
    // Shared with the JoinHandle that authenticate awaits; completing it here is what wakes the
    // coroutine.
    std::shared_ptr<detail::JoinState<std::string>> outcome = std::make_shared<detail::JoinState<std::string>>();
    TimerHandle timeout;

    void finish(SystemProviderAuthenticator::CallbackResult result) {
        // A late finisher leaves before it can touch the outcome, which must be completed only
        // once.
        if (!latch.claim()) return;
        timeout.cancel();
        if (auto* code = std::get_if<std::string>(&result)) {
            outcome->setValue(std::move(*code));
        } else {
            // The error travels as an exception, so the co_await in authenticate throws it to the
            // caller.
            outcome->complete(std::make_exception_ptr(std::get<OAuthSignInError>(std::move(result))));
        }
    }
};

// One query item as written: the name decoded, the value still encoded.
struct CallbackQueryItem {
    std::string name;
    std::optional<std::string> rawValue;
};

// Splits the query but leaves values encoded, so that decodedCallbackValue can treat "+" and
// percent-encoding in the right order. "code=a%2Bb&state" gives "code" with the raw value "a%2Bb"
// and "state" with no value, whereas "state=" would give an empty one.
std::vector<CallbackQueryItem> callbackQueryItems(std::string_view query) {
    std::vector<CallbackQueryItem> items;
    if (query.empty()) return items;
    for (;;) {
        const auto ampersand = query.find('&');
        // When no "&" is left, find returns npos and substr takes the whole rest, so the last
        // piece needs no case of its own.
        const std::string_view piece = query.substr(0, ampersand);
        const auto equals = piece.find('=');
        const std::string_view name = piece.substr(0, equals);
        // A name that cannot be decoded is kept as written rather than dropped.
        CallbackQueryItem item{UrlComponents::percentDecode(name).value_or(std::string(name)), std::nullopt};
        // Only the first "=" separates, so "code=ab==" keeps "ab==" as its value.
        if (equals != std::string_view::npos) item.rawValue = std::string(piece.substr(equals + 1));
        items.push_back(std::move(item));
        if (ampersand == std::string_view::npos) break;
        query.remove_prefix(ampersand + 1);
    }
    return items;
}

// The first of several items with the same name wins. The pointer leads into `items` and is valid
// only while that vector lives unchanged.
const CallbackQueryItem* firstCallbackItem(const std::vector<CallbackQueryItem>& items, std::string_view name) {
    const auto found = std::find_if(items.begin(), items.end(), [name](const auto& item) { return item.name == name; });
    return found == items.end() ? nullptr : &*found;
}

// "+" becomes a space, then percent-encoding is removed; nothing when that fails.
std::optional<std::string> decodedCallbackValue(const CallbackQueryItem* item) {
    if (!item || !item->rawValue) return std::nullopt;
    std::string spaced = *item->rawValue;
    // Must come before the decoding: "a+b%2Bc" becomes "a b%2Bc" and then "a b+c". The other way
    // round, the encoded plus would end up as a space too.
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    return UrlComponents::percentDecode(spaced);
}

SystemProviderAuthenticator::CallbackResult errorAnswer(const std::string& error,
                                                        const std::vector<CallbackQueryItem>& items) {
    // This code is also in knownErrorCodes, so it has to be tested first to count as a
    // cancellation and not as a provider error.
    if (error == "access_denied") return OAuthSignInError::cancelled();
    const auto description = decodedCallbackValue(firstCallbackItem(items, "error_description"));
    // A refusal recognised from the code and its description is more specific than the bare code,
    // so it goes before the lookup. A code that neither step knows ends as `other`, without its
    // text being passed on.
    if (const auto refusal = providerSignInRefusal(error, description)) return OAuthSignInError::refused(*refusal);
    if (SystemProviderAuthenticator::knownErrorCodes().contains(error)) return OAuthSignInError::provider(error);
    return OAuthSignInError::refused(ProviderSignInRefusal::other);
}

} // namespace

const std::set<std::string, std::less<>>& SystemProviderAuthenticator::knownErrorCodes() {
    static const std::set<std::string, std::less<>> codes{
        "invalid_request",        "unauthorized_client",        "access_denied",
        "unsupported_response_type", "invalid_scope",           "server_error",
        "temporarily_unavailable", "interaction_required",      "login_required",
        "account_selection_required", "consent_required",       "invalid_request_uri",
        "invalid_request_object",  "request_not_supported",     "request_uri_not_supported",
        "registration_not_supported",
    };
    return codes;
}

// The executor and the inbox are kept by reference and must outlive this object.
SystemProviderAuthenticator::SystemProviderAuthenticator(AuthorizeURL authorizeURL, Executor& main,
                                                         AuthCallbackInbox& inbox, URLOpener openURL)
    : authorizeURL_(std::move(authorizeURL)), main_(main), inbox_(inbox), openURL_(std::move(openURL)) {}

SystemProviderAuthenticator::SystemProviderAuthenticator(AuthorizeURL authorizeURL, Executor& main)
    : SystemProviderAuthenticator(std::move(authorizeURL), main, AuthCallbackInbox::shared(),
                                  DesktopBrowserOpener::make(main, AuthCallbackInbox::shared())) {}

// authenticate calls this before it registers or opens anything, so an address without a state
// fails the sign-in with nothing to undo.
std::string SystemProviderAuthenticator::expectedState(std::string_view authorizeURL) {
    const auto url = UrlComponents::parse(authorizeURL);
    if (url) {
        const auto items = url->queryItems();
        const auto state =
            std::find_if(items.begin(), items.end(), [](const auto& item) { return item.name == "state"; });
        if (state != items.end() && state->value && !state->value->empty()) return *state->value;
    }
    throw OAuthSignInError::stateMismatch();
}

SystemProviderAuthenticator::CallbackResult
SystemProviderAuthenticator::readCallback(const std::optional<std::string>& callbackURL, std::string_view expectedState) {
    if (!callbackURL) return OAuthSignInError::provider(OAuthSignInError::noCallbackURL);
    const auto url = UrlComponents::parse(*callbackURL);
    if (!url || !url->query) return OAuthSignInError::provider(OAuthSignInError::noCallbackURL);
    const auto items = callbackQueryItems(*url->query);
    // A query that is present but empty lands here as a mismatch, while a link with no query at
    // all counted as no callback above.
    if (items.empty()) return OAuthSignInError::stateMismatch();

    const auto error = decodedCallbackValue(firstCallbackItem(items, "error"));
    const auto state = decodedCallbackValue(firstCallbackItem(items, "state"));
    // A code is accepted only inside this branch. An error that comes with the right state takes
    // precedence over a code in the same link.
    if (state && *state == expectedState) {
        if (error) return errorAnswer(*error, items);
        auto code = decodedCallbackValue(firstCallbackItem(items, "code"));
        if (code && !code->empty()) return std::move(*code);
        return OAuthSignInError::provider(OAuthSignInError::noAuthorizationCode);
    }
    // A state that decodes, even an empty one, and differs is a foreign answer; an error
    // that came without any usable state is the provider's or the service's own.
    if (error && !state) return errorAnswer(*error, items);
    // A foreign state ends here whatever else the link carries, and so does a code that came
    // without a state.
    return OAuthSignInError::stateMismatch();
}

std::function<void(const std::optional<std::string>&)>
SystemProviderAuthenticator::sessionCompletionHandler(std::string expectedState,
                                                      std::function<void(CallbackResult)> finish) {
    return [expectedState = std::move(expectedState), finish = std::move(finish)](
               const std::optional<std::string>& callbackURL) { finish(readCallback(callbackURL, expectedState)); };
}

Task<ProviderAuthentication> SystemProviderAuthenticator::authenticate(AccountOAuthProvider provider) {
    co_await resumeOn(main_);
    // The pair stays in the coroutine until the end: authorizeURL_ gets a copy, and the verifier
    // is returned beside the code.
    const PKCEChallenge pkce(PKCEChallenge::randomVerifierBytes());
    auto addressTask = authorizeURL_(provider, callbackURL, pkce);
    const std::string address = co_await std::move(addressTask);
    const std::string state = expectedState(address);

    // Shared because the inbox callbacks, the timer and this coroutine all hold it, and a late one
    // may still call finish after the sign-in is over.
    auto pending = std::make_shared<PendingProviderSignIn>();
    const auto handler = sessionCompletionHandler(
        state, [pending](CallbackResult result) { pending->finish(std::move(result)); });
    // Lets the timer capture the inbox instead of `this`, so the closure depends on the inbox's
    // lifetime and not on the authenticator's.
    AuthCallbackInbox& inbox = inbox_;
    // Registered before the browser opens, so that even a very quick redirect finds someone
    // waiting. The first function takes a delivered link, the second an error from the inbox
    // itself.
    const auto ticket = inbox.wait({[handler](const std::string& url) { handler(url); },
                                    [pending](const OAuthSignInError& error) { pending->finish(error); }});
    pending->timeout = main_.postAfter(abandonedSignInTimeout, [pending, ticket, &inbox] {
        inbox.stopWaiting(ticket);
        pending->finish(OAuthSignInError::cancelled());
    });

    // A missing opener and a browser that would not start both leave this false and share the
    // clean-up below.
    bool opened = false;
    if (!openURL_) {
        logger_.error("No way to open a web browser was given; the {} sign-in cannot start",
                      {pub(displayName(provider))});
    } else {
        logger_.info("Opening the {} sign-in page in the desktop's browser", {pub(displayName(provider))});
        opened = openURL_(address);
    }
    if (!opened) {
        // The wait is withdrawn and the outcome settled here, so the co_await below throws the
        // browser error instead of waiting for the timer.
        inbox.stopWaiting(ticket);
        pending->finish(OAuthSignInError::provider(OAuthSignInError::couldNotOpenBrowser));
    }

    JoinHandle<std::string> answer(pending->outcome);
    std::string code = co_await answer;
    co_return ProviderAuthentication{std::move(code), pkce.verifier};
}

} // namespace velmora
