/*
 * Plays the account service in memory, so that a real VelmoraSyncTransport can be tested without a
 * network. A test queues replies on ScriptedSyncService, then calls the transport, whose execute
 * function records each request and takes the next reply from the front of the queue.
 * TransportFixture wires the two together with its own token, witness and pending-deletion
 * callbacks and records their calls. Replies have to be queued before the request that needs them,
 * at the latest from the request hook. The free functions at the end build blobs to push.
 */
#pragma once

#include "core/sync/SyncTransportError.hpp"
#include "core/sync/VelmoraSyncTransport.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/JSONReading.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "tests/support/LogCapture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::testing {

inline Bytes transportBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// One request as the fake service saw it. Bodies above 1 MiB are kept as their size only, so
// the large storage uploads do not stay in memory twice.
struct SeenRequest {
    std::string method;
    std::string url;
    std::vector<HTTPHeaderField> headers;
    std::string body;
    // The true size even when the body was dropped, so checks on large uploads should read this
    // and not body.size() or json().
    std::size_t bodySize = 0;
    std::chrono::milliseconds timeout{};
    std::chrono::milliseconds idleTimeout{};
    std::size_t maxResponseBytes = 0;

    // Borrows HTTPResponse's own lookup, so request headers are matched by the same rules as
    // response headers.
    std::optional<std::string> header(std::string_view name) const {
        HTTPResponse lookup;
        lookup.headers = headers;
        return lookup.header(name);
    }
    nlohmann::json json() const { return JSONReading::parse(body); }
    // The URL's path after the host ("/functions/v1/sync/push?view=meta" gives "functions/v1/sync/push").
    std::string path() const {
        const auto scheme = url.find("://");
        const auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
        if (slash == std::string::npos) return {};
        std::string rest = url.substr(slash + 1);
        return rest.substr(0, rest.find('?'));
    }
};

// The account service as a script: each request is recorded and answered by the next reply
// given, in order; a reply may be a failure instead. With no reply left it answers 500.
class ScriptedSyncService {
public:
    struct Reply {
        long status = 200;
        std::string body{};
        std::vector<HTTPHeaderField> headers{};
        // When set, it wins: the exception is thrown and the status, body and headers are ignored.
        std::exception_ptr failure{};
    };

    void answer(long status, std::string body = {}, std::vector<HTTPHeaderField> headers = {}) {
        std::lock_guard lock(state_->mutex);
        state_->replies.push_back({status, std::move(body), std::move(headers), nullptr});
    }
    void answerJSON(const nlohmann::json& body, std::vector<HTTPHeaderField> headers = {}) {
        // Goes through answer(), which takes the lock; locking here as well would deadlock, as the
        // mutex is not recursive.
        answer(200, body.dump(), std::move(headers));
    }
    template <typename E>
    void fail(E error) {
        std::lock_guard lock(state_->mutex);
        // The exception is stored under the static type E, so pass the concrete error: through a
        // reference to a base class, the derived part would be cut off.
        state_->replies.push_back({0, {}, {}, std::make_exception_ptr(std::move(error))});
    }
    // Called with each request before its reply is taken (to move a clock, say).
    void onRequest(std::function<void(const HTTPRequest&)> hook) {
        std::lock_guard lock(state_->mutex);
        state_->hook = std::move(hook);
    }

    std::vector<SeenRequest> requests() const {
        std::lock_guard lock(state_->mutex);
        return state_->requests;
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& request : requests()) out.push_back(request.method + " " + request.path());
        return out;
    }
    // Zero at the end of a test shows that the whole script was used, though not that no further
    // request came: those get the 500.
    std::size_t repliesLeft() const {
        std::lock_guard lock(state_->mutex);
        return state_->replies.size();
    }

    NetworkEgress::ExecuteFunction execute() const {
        // Captures the shared state and not this, so the function stays valid even if it outlives
        // the service object.
        return [state = state_](HTTPRequest request) { return respond(state, std::move(request)); };
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<SeenRequest> requests;
        std::deque<Reply> replies;
        std::function<void(const HTTPRequest&)> hook;
    };

    // A static coroutine that takes the state and the request by value: its frame then owns both
    // and does not depend on the lambda that called it.
    static Task<HTTPExchange> respond(std::shared_ptr<State> state, HTTPRequest request) {
        Reply reply{500, {}, {}, nullptr};
        std::function<void(const HTTPRequest&)> hook;
        {
            std::lock_guard lock(state->mutex);
            // Copied under the lock but called outside it, so a hook may itself call answer() or
            // requests() without deadlocking. A reply it queues can serve this same request, as
            // the queue is read afterwards.
            hook = state->hook;
        }
        if (hook) hook(request);
        {
            std::lock_guard lock(state->mutex);
            SeenRequest seen{request.method,      request.url,     request.headers,     {},
                             request.body.size(), request.timeout, request.idleTimeout, request.maxResponseBytes};
            if (request.body.size() <= 1024 * 1024) seen.body = request.body;
            // Recorded before the reply is looked at, so a request that ends in a failure still
            // shows in requests().
            state->requests.push_back(std::move(seen));
            if (!state->replies.empty()) {
                reply = std::move(state->replies.front());
                state->replies.pop_front();
            }
        }
        if (reply.failure) std::rethrow_exception(reply.failure);
        HTTPExchange exchange;
        exchange.body.assign(reply.body.begin(), reply.body.end());
        exchange.response.statusCode = reply.status;
        exchange.response.headers = std::move(reply.headers);
        co_return exchange;
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A transport over a scripted service, with a token provider that counts its calls, a manual
// clock, and the log of the "AccountSync" category.
class TransportFixture : public ::testing::Test {
protected:
    static constexpr const char* baseURL = "https://api.velmora.test";

    struct Options {
        std::vector<std::string> storageOrigins{};
        bool withWitness = false;
        bool withPendingDeletionHandler = false;
        // Qualified because the member has the same name as the fixture's constant.
        std::string baseURL = TransportFixture::baseURL;
    };

    // May be called again in a test to replace the default transport from SetUp; the script, the
    // clock and the recorded calls carry over.
    void makeTransport(Options options) {
        VelmoraSyncTransport::Dependencies deps;
        deps.baseURL = options.baseURL;
        deps.tokenProvider = [this](bool forceRefresh) { return token(forceRefresh); };
        if (options.withWitness) {
            deps.witnessProvider = [this]() { return witness(); };
        }
        if (options.withPendingDeletionHandler) {
            deps.onPendingDeletion = [this](PendingDeletionObservation observation) { return observe(observation); };
        }
        deps.execute = service.execute();
        deps.storageOrigins = std::move(options.storageOrigins);
        // A plain pointer: clock is declared before transport, so it is destroyed after it.
        deps.clock = &clock;
        transport = std::make_unique<VelmoraSyncTransport>(std::move(deps));
    }
    void SetUp() override { makeTransport({}); }

    // "ok", or the failure as the transport prints it.
    template <typename T>
    static std::string outcomeOf(Task<T> task) {
        try {
            syncWait(std::move(task));
        } catch (const std::exception& error) {
            return VelmoraSyncTransport::plainDescription(error);
        }
        return "ok";
    }

    // The task's value; fails the test (and gives a default value) when it throws.
    template <typename T>
    static T valueOf(Task<T> task) {
        try {
            return syncWait(std::move(task));
        } catch (const std::exception& error) {
            // Marks the test as failed but does not stop it, so the caller goes on with a default
            // value; T has to be default constructible.
            ADD_FAILURE() << "unexpected failure: " << VelmoraSyncTransport::plainDescription(error);
        }
        return T{};
    }

    // Fixed, so a test can build a witness with the same key as the one the transport is given.
    static SymmetricKey witnessKey() { return SymmetricKey(std::vector<std::uint8_t>(32, 0x3C)); }

    ScriptedSyncService service;
    ManualClock clock;
    LogCapture log{"AccountSync"};
    std::unique_ptr<VelmoraSyncTransport> transport;
    std::vector<bool> tokenRequests;
    int witnessRequests = 0;
    std::vector<PendingDeletionObservation> observations;

private:
    Task<std::string> token(bool forceRefresh) {
        // Keeps the flags in call order: {false, true} means a normal token followed by one forced
        // refresh. The two token texts differ, so a request can show which call supplied its
        // token.
        tokenRequests.push_back(forceRefresh);
        co_return forceRefresh ? std::string("fresh-token") : std::string("stale-token");
    }
    Task<std::optional<SyncDeletionWitness>> witness() {
        ++witnessRequests;
        co_return SyncDeletionWitness(witnessKey());
    }
    Task<void> observe(PendingDeletionObservation observation) {
        observations.push_back(observation);
        co_return;
    }
};

inline SyncBlob sealedBlob(std::string id, std::size_t size, std::int64_t version = 1) {
    SyncBlob blob;
    blob.id = std::move(id);
    blob.ciphertext.resize(size);
    // An empty vector's data() may be null, which memset must not be given even for zero bytes.
    if (size > 0) std::memset(blob.ciphertext.data(), 0xA5, size);
    blob.modifiedAt = Date::fromTimeIntervalSince1970(1'738'311'300.0); // 2025-01-31T08:15:00Z
    blob.version = version;
    blob.deviceID = "device-A";
    return blob;
}

// A list of one blob, moved in (a braced list would copy a large ciphertext twice).
inline std::vector<SyncBlob> only(SyncBlob blob) {
    std::vector<SyncBlob> blobs;
    blobs.push_back(std::move(blob));
    return blobs;
}

} // namespace velmora::testing
