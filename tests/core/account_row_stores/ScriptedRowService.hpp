/*
 * Stands in for the network in tests and turns the way a call ended into one line of text. A test
 * queues replies or sets a failure, hands the function from execute() to the code under test, then
 * reads back the recorded requests. Both sides work on one mutex-guarded State. The outcomeOf
 * overloads run a task to its end and name the exception it threw, if any.
 */
#pragma once

#include "core/account/AccountAuthError.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::testing {

// An executor that records each request and answers the replies it was given,
// in order; with none left it answers 500 with an empty body.
class ScriptedRowService {
public:
    struct Reply {
        long status = 200;
        std::string body;
    };

    void answer(long status, std::string body = {}) {
        std::lock_guard lock(state_->mutex);
        state_->replies.push_back({status, std::move(body)});
    }
    // Stays in force for every later request, because nothing resets it, and wins over queued
    // replies.
    void fail(NetworkEgressError::Kind kind) {
        std::lock_guard lock(state_->mutex);
        state_->failure = kind;
    }

    std::vector<HTTPRequest> requests() const {
        std::lock_guard lock(state_->mutex);
        return state_->requests;
    }
    // Throws for zero requests as well as for two or more, so front() is never called on an empty
    // vector.
    HTTPRequest onlyRequest() const {
        auto all = requests();
        if (all.size() != 1) throw std::logic_error("expected one request, saw " + std::to_string(all.size()));
        return all.front();
    }

    NetworkEgress::ExecuteFunction execute() const {
        // Captures the shared pointer rather than this, so the function still works after the
        // service object is gone.
        return [state = state_](HTTPRequest request) { return respond(state, std::move(request)); };
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<HTTPRequest> requests;
        std::deque<Reply> replies;
        std::optional<NetworkEgressError::Kind> failure;
    };

    // Parameters are taken by value so that the coroutine frame owns them; references could dangle
    // once the caller's expression ends.
    static Task<HTTPExchange> respond(std::shared_ptr<State> state, HTTPRequest request) {
        Reply reply{500, {}};
        std::optional<NetworkEgressError::Kind> failure;
        {
            std::lock_guard lock(state->mutex);
            state->requests.push_back(std::move(request));
            failure = state->failure;
            // A reply is used up even when a failure is set: after answer(200) and fail(kind), one
            // request is recorded, the 200 is popped and the caller gets the exception.
            if (!state->replies.empty()) {
                reply = std::move(state->replies.front());
                state->replies.pop_front();
            }
        }
        if (failure) throw NetworkEgressError(*failure);
        HTTPExchange exchange;
        exchange.body.assign(reply.body.begin(), reply.body.end());
        exchange.response.statusCode = reply.status;
        co_return exchange;
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

inline std::string profileErrorCodeName(AccountProfileError::Code code) {
    using Code = AccountProfileError::Code;
    switch (code) {
    case Code::server: return "server";
    case Code::malformed: return "malformed";
    case Code::alreadyExists: return "alreadyExists";
    case Code::noRowMatched: return "noRowMatched";
    case Code::writeNotConfirmed: return "writeNotConfirmed";
    case Code::writeOutcomeUnknown: return "writeOutcomeUnknown";
    }
    return "?";
}

// What a store call ended with, as one line a table can name: "ok",
// "server 403 'text'", "server 400 -", "malformed <detail>", "noRowMatched",
// "reauthRequired", or "other <what()>".
inline std::string outcomeOf(std::exception_ptr failure) {
    if (!failure) return "ok";
    // The std::exception handler must stay last so the specific types are matched first. A thrown
    // object of an unrelated type matches no handler and escapes to the caller.
    try {
        std::rethrow_exception(failure);
    } catch (const AccountProfileError& error) {
        std::string line = profileErrorCodeName(error.code());
        if (error.code() == AccountProfileError::Code::server) {
            // A missing message prints as - and an empty one as '', so a table can tell them
            // apart.
            line += " " + std::to_string(error.status()) + " " + (error.message() ? "'" + *error.message() + "'" : "-");
        }
        if (error.code() == AccountProfileError::Code::malformed) line += " " + error.detail();
        return line;
    } catch (const AccountAuthError& error) {
        if (error.code() == AccountAuthError::Code::reauthRequired) return "reauthRequired";
        return "AccountAuthError " + error.debugDescription();
    } catch (const std::exception& error) {
        return std::string("other ") + error.what();
    }
}

template <typename T>
std::string outcomeOf(Task<T> task) {
    try {
        // The task's value is dropped; only completion or the exception counts.
        syncWait(std::move(task));
    } catch (...) {
        return outcomeOf(std::current_exception());
    }
    return "ok";
}

} // namespace velmora::testing
