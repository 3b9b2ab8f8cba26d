/*
 * Sends https requests through curl on a pool of worker threads, connecting only to addresses the
 * request names or, with a test route, to 127.0.0.1. perform() picks the way: a traced surface
 * with a tracer installed goes through the tracer, whose send function ends in sendTraced;
 * otherwise performUntraced runs. Both move to a worker and call performHere, which checks the URL
 * and pins, sets up curl and blocks until the transfer ends. The curl callbacks share one
 * EgressTransfer, where they collect the answer and record why they stopped it; performHere then
 * chooses between an exception and an HTTPExchange.
 */
#include "platform/net/NetworkEgress.hpp"

#include "platform/crypto/Random.hpp"
#include "platform/foundation/BuildIdentity.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/net/CurlHandles.hpp"
#include "platform/net/TLSCertificateCheck.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SharedSlot.hpp"
#include "platform/runtime/ThreadPool.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace velmora {

namespace {

void egressGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool egressEqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The result is a view into the caller's buffer, so egressHeader copies it into strings before
// curl reuses that buffer.
std::string_view egressTrimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// One checked address in binary form.
struct EgressAddress {
    int family = AF_UNSPEC;
    // An IPv4 address fills the first 4 bytes only; matches() therefore compares 4 or 16 according
    // to the family.
    std::array<unsigned char, 16> bytes{};

    // IPv4 is tried first, then IPv6. Different spellings end up as the same bytes: "::1" and
    // "0:0:0:0:0:0:0:1" are one address to matches().
    static std::optional<EgressAddress> parse(const std::string& text) {
        EgressAddress address;
        if (inet_pton(AF_INET, text.c_str(), address.bytes.data()) == 1) {
            address.family = AF_INET;
            return address;
        }
        if (inet_pton(AF_INET6, text.c_str(), address.bytes.data()) == 1) {
            address.family = AF_INET6;
            return address;
        }
        return std::nullopt;
    }

    bool matches(const sockaddr* socketAddress) const {
        if (socketAddress == nullptr || socketAddress->sa_family != family) return false;
        if (family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(socketAddress);
            return std::memcmp(&in->sin_addr, bytes.data(), 4) == 0;
        }
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(socketAddress);
        return std::memcmp(&in6->sin6_addr, bytes.data(), 16) == 0;
    }
};

// State of one transfer, living in performHere's frame and reached by the callbacks through their
// user pointer. `request` is borrowed and must outlive it. The flags exist because curl reports a
// stop by a callback with a general code only; performHere turns them into the matching error.
struct EgressTransfer {
    const HTTPRequest* request = nullptr;
    std::vector<EgressAddress> allowed;
    HTTPResponse response;
    std::string body;
    bool headComplete = false;
    // Marks a stop that is wanted: the answer so far is returned although curl reports a write
    // error.
    bool haltedEarly = false;
    bool tooLarge = false;
    bool cancelled = false;
    bool addressRefused = false;
    // The TLS context came without our certificate check (acceptsUntrustedServer).
    bool certificateCheckMissing = false;
    bool idleTimedOut = false;
    // Progress seen so far and when it last moved (for the idle time-out).
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    // Starts at construction, so time spent connecting counts as idle too.
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
    std::exception_ptr callbackError;
    // The URL's host, for the certificate checks of acceptsUntrustedServer.
    std::string host;
};

std::optional<Bytes> egressDER(X509* certificate) {
    if (certificate == nullptr) return std::nullopt;
    // Called with no buffer, i2d_X509 gives just the length. The second call moves the pointer it
    // is given past the bytes written, so it gets `out`, a separate copy of der's pointer; a
    // different length gives none.
    const int length = i2d_X509(certificate, nullptr);
    if (length <= 0) return std::nullopt;
    Bytes der(static_cast<std::size_t>(length));
    unsigned char* out = der.data();
    if (i2d_X509(certificate, &out) != length) return std::nullopt;
    return der;
}

// Replaces OpenSSL's chain check for a request with acceptsUntrustedServer: the
// system's trust store decides first, the host name included (curl's own name
// check is off for such a request, this one takes its place); only a refusal
// goes to the caller, with the chain the server presented.
int egressVerifyServer(X509_STORE_CTX* store, void* user) {
    auto* transfer = static_cast<EgressTransfer*>(user);
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(store);
    std::string literal = transfer->host;
    // The URL's host carries brackets around an IPv6 address, and the address check below wants it
    // bare: "[::1]" becomes "::1".
    if (literal.size() > 2 && literal.front() == '[' && literal.back() == ']') literal = literal.substr(1, literal.size() - 2);
    // An address is set as an IP to match and a name as a host, since a certificate lists the two
    // separately. Setting it before X509_verify_cert makes the match part of that call's verdict.
    const bool named = EgressAddress::parse(literal).has_value()
                           ? X509_VERIFY_PARAM_set1_ip_asc(param, literal.c_str()) == 1
                           : X509_VERIFY_PARAM_set1_host(param, literal.c_str(), literal.size()) == 1;
    if (named && X509_verify_cert(store) == 1) return 1;

    HTTPServerTrust trust;
    trust.host = literal;
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (auto der = egressDER(leaf)) trust.certificateChain.push_back(std::move(*der));
    if (STACK_OF(X509)* presented = X509_STORE_CTX_get0_untrusted(store)) {
        for (int i = 0; i < sk_X509_num(presented); ++i) {
            X509* certificate = sk_X509_value(presented, i);
            // The presented list usually holds the leaf as well; it already stands first in the
            // chain, so it is passed over here.
            if (certificate == leaf) continue;
            if (auto der = egressDER(certificate)) trust.certificateChain.push_back(std::move(*der));
        }
    }
    try {
        if (transfer->request->acceptsUntrustedServer(trust)) {
            // Curl reads the stored result as well as the return value, so the error left by the
            // failed check has to be cleared.
            X509_STORE_CTX_set_error(store, X509_V_OK);
            return 1;
        }
    } catch (...) {
        transfer->callbackError = std::current_exception();
    }
    // A refusal must not leave X509_V_OK behind, which can happen when the name could not be set
    // and no check ran.
    if (X509_STORE_CTX_get_error(store) == X509_V_OK) {
        X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    }
    return 0;
}

// Curl's name check is off for such a request: without ours in place the
// handshake does not begin.
CURLcode egressSSLContext(CURL*, void* context, void* user) {
    if (TLSCertificateCheck::install(static_cast<SSL_CTX*>(context), &egressVerifyServer, user)) return CURLE_OK;
    static_cast<EgressTransfer*>(user)->certificateCheckMissing = true;
    return CURLE_SSL_CERTPROBLEM;
}

curl_socket_t egressOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* transfer = static_cast<EgressTransfer*>(user);
    // Curl asks here for a socket just before it connects, so this sees the address really in use,
    // whatever led to it. One refusal marks the whole request as refused, even if a later address
    // would be allowed.
    const bool allowed = std::any_of(transfer->allowed.begin(), transfer->allowed.end(),
                                     [address](const EgressAddress& a) { return a.matches(&address->addr); });
    if (!allowed) {
        transfer->addressRefused = true;
        return CURL_SOCKET_BAD;
    }
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

size_t egressHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<EgressTransfer*>(user);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        // A new status line: an interim answer's fields are dropped.
        transfer->response.headers.clear();
        transfer->headComplete = false;
        // Takes up to three digits after the first space: "HTTP/1.1 404 Not Found" gives 4, 40,
        // 404. A line without a space or digits leaves the status at 0.
        const std::size_t space = line.find(' ');
        transfer->response.statusCode = 0;
        if (space != std::string_view::npos) {
            std::string_view rest = line.substr(space + 1);
            long status = 0;
            for (std::size_t i = 0; i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9'; ++i) {
                status = status * 10 + (rest[i] - '0');
            }
            transfer->response.statusCode = status;
        }
        return length;
    }
    const std::string_view trimmed = egressTrimmed(line);
    // The blank line ends the head. After a 1xx status another status line follows, so the caller
    // is not asked yet.
    if (trimmed.empty()) {
        if (transfer->response.statusCode >= 100 && transfer->response.statusCode < 200) return length;
        transfer->headComplete = true;
        const auto& accepts = transfer->request->acceptsBody;
        // An unset acceptsBody takes any answer. Turning the body down is a normal end: the 0
        // stops curl, and haltedEarly makes performHere return the head with an empty body.
        if (accepts) {
            try {
                if (!accepts(transfer->response)) {
                    transfer->haltedEarly = true;
                    return 0;
                }
            } catch (...) {
                transfer->callbackError = std::current_exception();
                return 0;
            }
        }
        return length;
    }
    // Split at the first colon, so one inside the value stays: "Name: a:80" gives "Name" and
    // "a:80". Lines without a colon are skipped, and repeated fields stay separate entries in the
    // order received.
    const std::size_t colon = trimmed.find(':');
    if (colon != std::string_view::npos) {
        transfer->response.headers.push_back({std::string(egressTrimmed(trimmed.substr(0, colon))),
                                              std::string(egressTrimmed(trimmed.substr(colon + 1)))});
    }
    return length;
}

size_t egressWrite(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<EgressTransfer*>(user);
    const std::size_t length = size * count;
    if (transfer->request->cancellation.isCancelled()) {
        transfer->cancelled = true;
        return 0;
    }
    const std::size_t cap = transfer->request->maxResponseBytes;
    // The sizes are unsigned, so the comparison keeps the subtraction from wrapping. With a cap of
    // 1000 and 900 held, a piece of 300 has room for 100: it fails as too large or, with
    // truncateAtCap, adds 100 and ends the transfer.
    const std::size_t room = cap > transfer->body.size() ? cap - transfer->body.size() : 0;
    if (length > room && !transfer->request->truncateAtCap) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body.append(data, std::min(length, room));
    bool complete = transfer->body.size() >= cap;
    // Asked after each piece with the whole body so far, so it has to cope with a body cut at any
    // byte; it is not asked once the cap is reached.
    if (!complete && transfer->request->bodyIsComplete) {
        try {
            complete = transfer->request->bodyIsComplete(transfer->body);
        } catch (...) {
            transfer->callbackError = std::current_exception();
            return 0;
        }
    }
    if (complete) {
        transfer->haltedEarly = true;
        return 0;
    }
    return length;
}

int egressProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* transfer = static_cast<EgressTransfer*>(user);
    if (transfer->request->cancellation.isCancelled()) {
        transfer->cancelled = true;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    // Bytes in either direction count, so a slow upload is not idle. Curl calls this about once a
    // second while nothing moves, so the stop can come a little after idleTimeout.
    if (down != transfer->lastDown || up != transfer->lastUp) {
        transfer->lastDown = down;
        transfer->lastUp = up;
        transfer->lastProgress = now;
    } else if (now - transfer->lastProgress >= transfer->request->idleTimeout) {
        transfer->idleTimedOut = true;
        return 1;
    }
    return 0;
}


// Copies the part and gives curl's string back with curl_free. None stands for a missing part as
// well as for an error, so a `user` that is set in performHere means the URL names one.
std::optional<std::string> egressUrlPart(CURLU* url, CURLUPart part, unsigned int flags = 0) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
}

// Reached only when no callback left a reason of its own. A failed TLS handshake or certificate
// check counts as connectionFailed, as no request has been sent by then.
NetworkEgressError::Kind egressErrorKind(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return NetworkEgressError::Kind::connectionFailed;
    case CURLE_OPERATION_TIMEDOUT:
        return NetworkEgressError::Kind::timedOut;
    default:
        return NetworkEgressError::Kind::transferFailed;
    }
}

long egressMilliseconds(std::chrono::milliseconds duration) {
    // To curl a time-out of 0 means no limit or its own default, so anything below 1 becomes 1 ms.
    return static_cast<long>(std::max<std::chrono::milliseconds::rep>(1, duration.count()));
}

std::string egressLowercased(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

bool egressIsTraceHeader(const HTTPHeaderField& field) {
    return egressEqualsIgnoringCase(field.name, NetworkEgress::traceHeaderName);
}

// The header fields apart from the trace header, names lower-cased, in one order.
std::vector<std::pair<std::string, std::string>> egressComparableHeaders(const HTTPRequest& request) {
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& field : request.headers) {
        // Repeated fields are kept, so a second copy of a header is a difference, while the sort
        // below makes the order of fields not count. "Accept: x" and "accept: x" compare equal;
        // values must match exactly.
        if (!egressIsTraceHeader(field)) fields.emplace_back(egressLowercased(field.name), field.value);
    }
    std::sort(fields.begin(), fields.end());
    return fields;
}

// The tracer slot: one for the process, read and replaced whole.
SharedSlot<NetworkEgress::RequestTracing>& egressTracerSlot() {
    static SharedSlot<NetworkEgress::RequestTracing> slot;
    return slot;
}

} // namespace

std::optional<std::string> HTTPResponse::header(std::string_view name) const {
    for (const auto& field : headers) {
        // The first field of that name wins; later ones are found only in `headers`.
        if (egressEqualsIgnoringCase(field.name, name)) return field.value;
    }
    return std::nullopt;
}

NetworkEgressError::NetworkEgressError(Kind kind)
    : std::runtime_error(std::string("NetworkEgressError.") + kindName(kind)), kind_(kind) {}

NetworkEgressError::NetworkEgressError(Kind kind, const std::string& message)
    : std::runtime_error(message), kind_(kind) {}

TracerChangedTheRequest::TracerChangedTheRequest()
    : NetworkEgressError(Kind::refused, "NetworkEgressError.tracerChangedTheRequest") {}

const char* NetworkEgressError::kindName(Kind kind) {
    switch (kind) {
    case Kind::refused:
        return "refused";
    case Kind::connectionFailed:
        return "connectionFailed";
    case Kind::timedOut:
        return "timedOut";
    case Kind::responseTooLarge:
        return "responseTooLarge";
    case Kind::transferFailed:
        return "transferFailed";
    }
    return "transferFailed";
}

// surfaceFromRawValue searches this list: a surface missing here cannot be read back from its
// name, so a new one belongs both here and in rawValue.
const std::vector<NetworkEgress::Surface>& NetworkEgress::allSurfaces() {
    static const std::vector<Surface> all{Surface::clipboardSync,  Surface::linkPreview,     Surface::accountIdentity,
                                          Surface::softwareUpdate, Surface::usageTelemetry,  Surface::crashReports,
                                          Surface::feedback,       Surface::pushRegistration};
    return all;
}

std::string_view NetworkEgress::rawValue(Surface surface) {
    switch (surface) {
    case Surface::clipboardSync:
        return "clipboardSync";
    case Surface::linkPreview:
        return "linkPreview";
    case Surface::accountIdentity:
        return "accountIdentity";
    case Surface::softwareUpdate:
        return "softwareUpdate";
    case Surface::usageTelemetry:
        return "usageTelemetry";
    case Surface::crashReports:
        return "crashReports";
    case Surface::feedback:
        return "feedback";
    case Surface::pushRegistration:
        return "pushRegistration";
    }
    return "";
}

std::optional<NetworkEgress::Surface> NetworkEgress::surfaceFromRawValue(std::string_view raw) {
    for (Surface surface : allSurfaces()) {
        if (rawValue(surface) == raw) return surface;
    }
    return std::nullopt;
}

const std::vector<NetworkEgress::Surface>& NetworkEgress::tracedSurfaces() {
    static const std::vector<Surface> traced{Surface::accountIdentity, Surface::clipboardSync, Surface::usageTelemetry};
    return traced;
}

bool NetworkEgress::isTraced(Surface surface) {
    const auto& traced = tracedSurfaces();
    return std::find(traced.begin(), traced.end(), surface) != traced.end();
}

std::shared_ptr<NetworkEgress::RequestTracing> NetworkEgress::tracer() { return egressTracerSlot().get(); }

void NetworkEgress::setTracer(std::shared_ptr<RequestTracing> tracer) { egressTracerSlot().set(std::move(tracer)); }

std::string NetworkEgress::newTraceID() {
    std::array<std::uint8_t, 16> bytes{};
    // Draws again in the very unlikely case of 16 zero bytes, so an ID is never all zeros.
    do {
        Random::fill(bytes);
    } while (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }));
    return lowerHex(bytes);
}

// Time-outs, caps and callbacks are not compared: sendTraced never takes them from the traced
// request, so a tracer's change to them has no effect.
bool NetworkEgress::onlyTraceHeaderAdded(const HTTPRequest& original, const HTTPRequest& traced) {
    if (original.url != traced.url) return false;
    if (original.method != traced.method) return false;
    if (original.body != traced.body) return false;
    if (original.pinnedAddresses != traced.pinnedAddresses) return false;
    return egressComparableHeaders(original) == egressComparableHeaders(traced);
}

const std::string& NetworkEgress::userAgent() {
    // performHere adds no User-Agent itself; a caller that wants this one puts it in the request's
    // headers.
    static const std::string agent = "Velmora/" + BuildIdentity::version();
    return agent;
}

NetworkEgress::NetworkEgress(std::size_t workerCount)
    : workers_(std::make_unique<ThreadPool>("com.velmora.networkEgress", std::max<std::size_t>(1, workerCount))) {}

NetworkEgress::NetworkEgress(std::size_t workerCount, TestLoopbackRoute route) : NetworkEgress(workerCount) {
    route_ = route;
}

NetworkEgress::~NetworkEgress() { workers_->shutdown(); }

void NetworkEgress::shutdown() { workers_->shutdown(); }

NetworkEgress::ExecuteFunction NetworkEgress::execute(Surface surface) {
    // The function holds `this`, so the NetworkEgress must outlive it and the tasks it returns.
    return [this, surface](HTTPRequest request) { return perform(surface, std::move(request)); };
}

Task<HTTPExchange> NetworkEgress::perform(Surface surface, HTTPRequest request) {
    request.cancellation.throwIfCancelled();
    // Only a traced surface reads the slot; the tracer read serves this request to its end.
    std::shared_ptr<RequestTracing> installed = isTraced(surface) ? tracer() : nullptr;
    if (!installed) {
        Task<HTTPExchange> untraced = performUntraced(surface, std::move(request));
        co_return co_await std::move(untraced);
    }
    // `original` is copied here, before `request` is moved into trace(); sendTraced compares the
    // tracer's request with it. Each call of `send` passes on a fresh copy, so a tracer can send
    // more than once.
    SendFunction send = [this, surface, original = request](HTTPRequest traced) {
        return sendTraced(surface, original, std::move(traced));
    };
    Task<HTTPExchange> traced = installed->trace(std::move(request), surface, std::move(send));
    co_return co_await std::move(traced);
}

Task<HTTPExchange> NetworkEgress::performUntraced(Surface surface, HTTPRequest request) {
    // performHere blocks for the whole transfer, so the coroutine goes over to a worker first.
    // `request` lives in this coroutine's frame and outlasts the call.
    co_await resumeOn(*workers_);
    co_return performHere(surface, request);
}

Task<HTTPExchange> NetworkEgress::sendTraced(Surface surface, HTTPRequest original, HTTPRequest traced) {
    if (!onlyTraceHeaderAdded(original, traced)) throw TracerChangedTheRequest();
    // What goes out is the caller's own request (its time-outs, caps, pins and
    // callbacks) with the tracer's trace header in place of the caller's.
    std::erase_if(original.headers, egressIsTraceHeader);
    for (auto& field : traced.headers) {
        if (egressIsTraceHeader(field)) original.headers.push_back(std::move(field));
    }
    original.cancellation.throwIfCancelled();
    co_await resumeOn(*workers_);
    co_return performHere(surface, original);
}

HTTPExchange NetworkEgress::performHere(Surface, const HTTPRequest& request) const {
    // Checked again on the worker, since the request may have waited in the queue.
    request.cancellation.throwIfCancelled();
    egressGlobalInit();

    // The URL as curl will read it: its scheme must be https and its host is
    // pinned below to the checked addresses.
    CurlURLHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        throw NetworkEgressError(NetworkEgressError::Kind::refused);
    }
    const auto scheme = egressUrlPart(url.get(), CURLUPART_SCHEME);
    const auto host = egressUrlPart(url.get(), CURLUPART_HOST);
    const auto user = egressUrlPart(url.get(), CURLUPART_USER);
    if (!scheme || !egressEqualsIgnoringCase(*scheme, "https") || !host || host->empty() || user) {
        throw NetworkEgressError(NetworkEgressError::Kind::refused);
    }
    // CURLU_DEFAULT_PORT fills in 443 when the URL names no port; the pin entry below needs a
    // number.
    const auto port = egressUrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!port) throw NetworkEgressError(NetworkEgressError::Kind::refused);

    EgressTransfer transfer;
    transfer.request = &request;
    transfer.host = *host;
    if (route_) {
        transfer.allowed.push_back(*EgressAddress::parse("127.0.0.1"));
    } else {
        // Without pins the request ends here: the name is not looked up instead.
        if (request.pinnedAddresses.empty()) throw NetworkEgressError(NetworkEgressError::Kind::refused);
        for (const auto& text : request.pinnedAddresses) {
            auto address = EgressAddress::parse(text);
            // One unreadable pin refuses the request rather than being left out, which also keeps
            // `allowed` and pinnedAddresses index for index, as the pin entry relies on.
            if (!address) throw NetworkEgressError(NetworkEgressError::Kind::refused);
            transfer.allowed.push_back(*address);
        }
    }

    // Curl keeps pointers to these lists without copying them, so they are declared here, to live
    // until curl_easy_perform has returned.
    CurlStringList pins;
    CurlStringList connectTo;
    // A literal address needs no pin entry, as there is no name to resolve; egressOpenSocket still
    // holds it to the allowed ones.
    const bool hostIsLiteral = host->front() == '[' || EgressAddress::parse(*host).has_value();
    const bool routeKeepsTLS = route_ && !route_->caFile.empty();
    if (route_) {
        // Any host and port of the URL connects to the route's port instead. Over
        // TLS the URL stays as it is, so the name sent and checked is the URL's host.
        const std::string entry = "::127.0.0.1:" + std::to_string(route_->port);
        connectTo.reset(curl_slist_append(nullptr, entry.c_str()));
        if (!routeKeepsTLS) {
            // An https URL with port 8443 becomes an http URL with no port. This has to happen
            // before wireURL is read, as that is what curl gets.
            curl_url_set(url.get(), CURLUPART_SCHEME, "http", 0);
            curl_url_set(url.get(), CURLUPART_PORT, nullptr, 0);
        }
        if (!connectTo) throw NetworkEgressError(NetworkEgressError::Kind::transferFailed);
    } else if (!hostIsLiteral) {
        std::string entry = *host + ":" + *port + ":";
        for (std::size_t i = 0; i < request.pinnedAddresses.size(); ++i) {
            if (i > 0) entry += ",";
            const bool v6 = transfer.allowed[i].family == AF_INET6;
            entry += v6 ? "[" + request.pinnedAddresses[i] + "]" : request.pinnedAddresses[i];
        }
        pins.reset(curl_slist_append(nullptr, entry.c_str()));
        if (!pins) throw NetworkEgressError(NetworkEgressError::Kind::transferFailed);
    }
    const auto wireURL = egressUrlPart(url.get(), CURLUPART_URL);
    if (!wireURL) throw NetworkEgressError(NetworkEgressError::Kind::refused);

    CurlEasyHandle handle(curl_easy_init());
    if (!handle) throw NetworkEgressError(NetworkEgressError::Kind::transferFailed);
    CURL* curl = handle.get();

    CurlStringList headers;
    auto appendHeader = [&headers](const std::string& line) {
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (next == nullptr) throw NetworkEgressError(NetworkEgressError::Kind::transferFailed);
        static_cast<void>(headers.release());
        headers.reset(next);
    };
    bool hasAccept = false;
    for (const auto& field : request.headers) {
        // A line break would start a further header line, and a colon in the name would move the
        // split between name and value, so one such field refuses the whole request.
        if (field.name.find_first_of(":\r\n") != std::string::npos ||
            field.value.find_first_of("\r\n") != std::string::npos) {
            throw NetworkEgressError(NetworkEgressError::Kind::refused);
        }
        hasAccept = hasAccept || egressEqualsIgnoringCase(field.name, "accept");
        appendHeader(field.name + ": " + field.value);
    }
    if (!hasAccept) appendHeader("Accept:"); // curl's own "*/*" is not ours to send
    appendHeader("Expect:");

    const std::string protocol = route_ && !routeKeepsTLS ? "http" : "https";
    curl_easy_setopt(curl, CURLOPT_URL, wireURL->c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocol.c_str());
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocol.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A reused connection would skip egressOpenSocket, so each request opens its own and closes it
    // afterwards.
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    if (pins) curl_easy_setopt(curl, CURLOPT_RESOLVE, pins.get());
    if (connectTo) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo.get());
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &egressOpenSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    if (routeKeepsTLS) {
        // The route's CA is the only trust: no CA folder, no system bundle. The
        // peer and its name are verified as for every other https request.
        if (curl_easy_setopt(curl, CURLOPT_CAINFO, route_->caFile.c_str()) != CURLE_OK ||
            curl_easy_setopt(curl, CURLOPT_CAPATH, static_cast<const char*>(nullptr)) != CURLE_OK) {
            throw NetworkEgressError(NetworkEgressError::Kind::refused);
        }
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    } else if (request.acceptsUntrustedServer && !route_) {
        // The peer is still verified, by egressVerifyServer, which checks the name itself.
        // Without the check in place the name check stays curl's and nothing is taken.
        if (curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &egressSSLContext) != CURLE_OK ||
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &transfer) != CURLE_OK) {
            throw NetworkEgressError(NetworkEgressError::Kind::refused);
        }
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    // The match is exact. A GET leaves request.body unsent; other methods send it under their own
    // name, and curl reads it in place, so `request` must not change during the transfer.
    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, egressMilliseconds(request.timeout));
    // Connecting gets the shorter of the two: 30 s in all and 10 s idle allow 10 s to connect.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     egressMilliseconds(std::min(request.timeout, request.idleTimeout)));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &egressHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &egressWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &egressProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode code = curl_easy_perform(curl);
    // The order matters: a stop by a callback also makes curl report an error, so the recorded
    // reasons are read before the code. A cancel wins even over a finished answer.
    if (transfer.callbackError) std::rethrow_exception(transfer.callbackError);
    if (transfer.cancelled || request.cancellation.isCancelled()) throw CancelledError();
    if (transfer.addressRefused || transfer.certificateCheckMissing) {
        throw NetworkEgressError(NetworkEgressError::Kind::refused);
    }
    if (transfer.idleTimedOut) throw NetworkEgressError(NetworkEgressError::Kind::timedOut);
    if (transfer.tooLarge) throw NetworkEgressError(NetworkEgressError::Kind::responseTooLarge);
    // After a wanted stop curl's code is a write error, which is no failure here. An HTTP error
    // status such as 404 is not an exception either and goes back in the exchange.
    if (code != CURLE_OK && !transfer.haltedEarly) throw NetworkEgressError(egressErrorKind(code));
    HTTPExchange exchange;
    exchange.response = std::move(transfer.response);
    exchange.body.assign(transfer.body.begin(), transfer.body.end());
    return exchange;
}

} // namespace velmora
