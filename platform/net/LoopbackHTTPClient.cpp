/*
 * Sends one POST over a fresh curl handle and hands the answer's body on in pieces. post() fills a
 * LoopbackTransfer on its stack, gives curl pointers to it, and blocks in curl_easy_perform while
 * loopbackWrite and loopbackProgress run on the same thread. Either callback can stop the
 * transfer; it notes why in the struct, and post() afterwards turns that note or curl's result
 * code into an exception.
 */
#include "platform/net/LoopbackHTTPClient.hpp"

#include "platform/net/CurlHandles.hpp"
#include "platform/runtime/CancelledError.hpp"

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <mutex>

namespace velmora {

namespace {

void loopbackGlobalInit() {
    // Concurrent first calls wait here until the one initialisation is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Curl reports a stop by a callback only with a general code, so the flags and callbackError keep
// the real reason. The pointers are borrowed from post()'s arguments and handle, which outlive the
// transfer.
struct LoopbackTransfer {
    CURL* handle = nullptr;
    const std::function<void(std::string_view)>* onBody = nullptr;
    const CancellationToken* token = nullptr;
    std::size_t maxBytes = 0;
    std::size_t received = 0;
    bool tooLarge = false;
    bool cancelled = false;
    std::exception_ptr callbackError;
};

size_t loopbackWrite(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<LoopbackTransfer*>(user);
    const std::size_t length = size * count;
    if (transfer->token->isCancelled()) {
        transfer->cancelled = true;
        return 0;
    }
    transfer->received += length;
    // With a cap of 1000, pieces of 600 and 500 make 1100: the second is not delivered, but onBody
    // has already had the first.
    if (transfer->received > transfer->maxBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return length; // an error body is read and dropped
    try {
        (*transfer->onBody)(std::string_view(data, length));
    } catch (...) {
        // An exception must not unwind through curl's C frames, so it is kept here and rethrown by
        // post(). Returning less than `length` makes curl stop.
        transfer->callbackError = std::current_exception();
        return 0;
    }
    return length;
}

int loopbackProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<LoopbackTransfer*>(user);
    // Curl calls this while no data arrives too, so a silent server does not hold up a cancel.
    if (transfer->token->isCancelled()) {
        transfer->cancelled = true;
        return 1;
    }
    return 0;
}


LoopbackHTTPError::Kind loopbackErrorKind(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return LoopbackHTTPError::Kind::connectionFailed;
    case CURLE_OPERATION_TIMEDOUT: return LoopbackHTTPError::Kind::timedOut;
    default: return LoopbackHTTPError::Kind::transferFailed;
    }
}

} // namespace

LoopbackHTTPError::LoopbackHTTPError(Kind kind)
    : std::runtime_error(std::string("LoopbackHTTPError.") + kindName(kind)), kind_(kind) {}

const char* LoopbackHTTPError::kindName(Kind kind) {
    switch (kind) {
    case Kind::connectionFailed: return "connectionFailed";
    case Kind::timedOut: return "timedOut";
    case Kind::responseTooLarge: return "responseTooLarge";
    case Kind::transferFailed: return "transferFailed";
    }
    return "transferFailed";
}

long LoopbackHTTPClient::post(const LoopbackEndpoint& endpoint, const LoopbackHTTPRequest& request,
                              const std::function<void(std::string_view)>& onBody, const CancellationToken& token) {
    token.throwIfCancelled();
    loopbackGlobalInit();
    CurlEasyHandle handle(curl_easy_init());
    if (!handle) throw LoopbackHTTPError(LoopbackHTTPError::Kind::transferFailed);
    CURL* curl = handle.get();

    LoopbackTransfer transfer;
    transfer.handle = curl;
    transfer.onBody = &onBody;
    transfer.token = &token;
    transfer.maxBytes = request.maxResponseBytes;

    CurlStringList headers;
    auto appendHeader = [&headers](const std::string& line) {
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (next == nullptr) throw LoopbackHTTPError(LoopbackHTTPError::Kind::transferFailed);
        // curl_slist_append returns the head of the same list once there is one, so ownership is
        // let go before the reset; otherwise the reset would free the list it is given. On failure
        // the old list stays owned.
        static_cast<void>(headers.release());
        headers.reset(next);
    };
    appendHeader("Content-Type: " + request.contentType);
    appendHeader("Accept: " + request.accept);
    appendHeader("Expect:"); // no 100-continue round trip

    // "localhost" is pinned to the loopback addresses: no resolver is asked.
    CurlStringList pinned;
    if (endpoint.host == "localhost") {
        const std::string entry = "localhost:" + std::to_string(endpoint.port) + ":127.0.0.1,[::1]";
        pinned.reset(curl_slist_append(nullptr, entry.c_str()));
        if (!pinned) throw LoopbackHTTPError(LoopbackHTTPError::Kind::transferFailed);
    }

    const std::string url = endpoint.url();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (pinned) curl_easy_setopt(curl, CURLOPT_RESOLVE, pinned.get());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // Curl does not copy the body: `request` must stay unchanged until curl_easy_perform returns.
    // The size is set apart, so NUL bytes in the body are sent too.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    // Less than 1 byte a second over idleTimeout seconds ends the transfer as timed out.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.idleTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &loopbackWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &loopbackProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode code = curl_easy_perform(curl);
    // The callback's own reason comes first, since curl's code would show just a stopped write. A
    // cancel also wins over an answer that has fully arrived.
    if (transfer.callbackError) std::rethrow_exception(transfer.callbackError);
    if (transfer.cancelled || token.isCancelled()) throw CancelledError();
    if (transfer.tooLarge) throw LoopbackHTTPError(LoopbackHTTPError::Kind::responseTooLarge);
    if (code != CURLE_OK) throw LoopbackHTTPError(loopbackErrorKind(code));
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

} // namespace velmora
