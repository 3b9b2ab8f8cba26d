#pragma once

#include "app/sync/SyncBackend.hpp"

#include <exception>
#include <string>

namespace velmora {

// The one place where a failure of sync becomes the sentence a person reads.
// The error's own name ("NetworkEgressError.connectionFailed", a status code)
// is for the log; what is shown says in plain words what went wrong and what
// happens next. Errors that already carry a sentence written for the user (the
// sync transport's and the account's errors) keep it, except where it would
// name the wrong thing for the server at hand. Pure functions.
namespace SyncFailureText {

// Whom the failed exchange was with; it decides the words ("the account
// service", "the server at this address") and whether Velmora retries by itself.
enum class Counterpart {
    accountService,
    nearbyComputers,
    // The WebDAV screen, which retries nothing: the user tests again.
    webDAVServer,
    // The same, with a bearer token in place of a user name and app password.
    webDAVServerWithToken,
};

Counterpart counterpartFor(SyncBackend backend);

std::string sentence(const std::exception& error, Counterpart counterpart);
// The same for whatever was thrown; anything that is not a std::exception
// gets the sentence of an unexpected failure.
std::string sentence(const std::exception_ptr& error, Counterpart counterpart);

// A WebDAV collection that answered 404: "The folder “/velmora/” doesn't
// exist…", naming `folder` when it is not empty, with how to make it.
std::string missingWebDAVFolder(const std::string& folder);

} // namespace SyncFailureText

} // namespace velmora
