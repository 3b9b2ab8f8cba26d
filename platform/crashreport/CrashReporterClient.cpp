/*
 * Turns events and log records into envelope texts, holds them in a bounded queue and posts them
 * on request. An item is encoded on the caller's thread, queued by enqueueBody, and later taken
 * out by flush through takeNext. The mutex guards only the queue and the closed flag; the hook,
 * the encoding and the upload run without it. Configuration, upload function and endpoint are
 * fixed at construction, so they are read without a lock. Closing is final and empties the queue.
 */
#include "platform/crashreport/CrashReporterClient.hpp"

#include "platform/crashreport/CrashReporterJSON.hpp"
#include "platform/foundation/BuildIdentity.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/CancelledError.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <utility>

namespace velmora {
namespace {

// Splits at "/" and skips empty pieces, so leading, doubled and trailing slashes do not matter:
// "/a//42/" gives "a" and "42".
std::vector<std::string> nonEmptyPathPieces(const std::string& path) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) pieces.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return pieces;
}

std::string compactEventID() {
    std::string id = Uuid::random().uuidString();
    id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return id;
}

} // namespace

std::optional<CrashReporterEndpoint> CrashReporterEndpoint::fromDSN(std::string_view dsn) {
    const auto url = UrlComponents::parse(dsn);
    // Presence is tested before each dereference, so the code below may read scheme, host and user
    // freely.
    if (!url || !url->scheme || !url->host || url->host->empty() || !url->user || url->user->empty() || url->password)
        return std::nullopt;
    std::string scheme = *url->scheme;
    // Lowered first, so that "HTTPS" is accepted as well.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "https") return std::nullopt;
    std::vector<std::string> pieces = nonEmptyPathPieces(url->path);
    if (pieces.empty()) return std::nullopt;
    const std::string project = pieces.back();
    // Pieces are never empty, so all_of cannot pass here for want of characters.
    if (!std::all_of(project.begin(), project.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    pieces.pop_back();
    std::string prefix;
    // For the path "/a/b/42" the project is "42" and the prefix "/a/b", which makes the posted
    // path "/a/b/api/42/envelope/".
    for (const std::string& piece : pieces) prefix += "/" + piece;
    std::string authority = *url->host;
    if (url->port) authority += ":" + std::to_string(*url->port);
    return CrashReporterEndpoint{"https://" + authority + prefix + "/api/" + project + "/envelope/", *url->user};
}

std::string CrashReporterEnvelope::encode(const std::string& eventID, std::string_view dsn, const std::string& eventJSON,
                                          const std::vector<CrashReporterAttachment>& attachments, double sentAt) {
    nlohmann::json header = {{"event_id", eventID}, {"dsn", std::string(dsn)}, {"sent_at", sentAt}};
    // dump() without an indent writes one line and escapes line breaks inside strings, so the "\n"
    // added here is what ends the header.
    std::string out = header.dump() + "\n";
    // The length is in bytes and leaves out the line break after the payload. A reader goes by it,
    // so payloads may hold line breaks themselves.
    const nlohmann::json eventHeader = {{"type", "event"}, {"length", eventJSON.size()}};
    out += eventHeader.dump() + "\n" + eventJSON + "\n";
    for (const CrashReporterAttachment& attachment : attachments) {
        const nlohmann::json itemHeader = {{"type", "attachment"},
                                           {"length", attachment.data.size()},
                                           {"filename", attachment.fileName},
                                           {"content_type", attachment.contentType}};
        out += itemHeader.dump() + "\n";
        // Appended with an explicit size, so zero bytes in the attachment are kept.
        out.append(reinterpret_cast<const char*>(attachment.data.data()), attachment.data.size());
        out += "\n";
    }
    return out;
}

std::string CrashReporterEnvelope::encodeLog(std::string_view dsn, const std::string& recordJSON, double sentAt) {
    const nlohmann::json header = {{"dsn", std::string(dsn)}, {"sent_at", sentAt}};
    // Built before its header, which needs the size of the whole wrapper: a record "{}" gives
    // {"items":[{}]}, length 14.
    const std::string payload = R"({"items":[)" + recordJSON + "]}";
    const nlohmann::json itemHeader = {{"type", "log"},
                                       {"item_count", 1},
                                       {"content_type", "application/vnd.sentry.items.log+json"},
                                       {"length", payload.size()}};
    return header.dump() + "\n" + itemHeader.dump() + "\n" + payload + "\n";
}

CrashReporterClient::CrashReporterClient(CrashReporterConfiguration configuration, Upload upload)
    : configuration_(std::move(configuration)),
      upload_(std::move(upload)),
      endpoint_(CrashReporterEndpoint::fromDSN(configuration_.dsn)) {}

bool CrashReporterClient::capture(CrashReporterEvent event, std::vector<CrashReporterAttachment> attachments) {
    // Checked before the hook runs, to spare its work. close() may still come in between, so
    // enqueueBody tests the flag again.
    if (isClosed() || !endpoint_ || !configuration_.beforeSend) return false;
    std::optional<CrashReporterEvent> passed = configuration_.beforeSend(std::move(event));
    if (!passed) return false;
    return enqueue(*passed, attachments);
}

bool CrashReporterClient::enqueueFiltered(const CrashReporterEvent& event) {
    if (!endpoint_) return false;
    return enqueue(event, {});
}

// Encodes before any lock is taken. The "sent_at" time is therefore that of queueing, not of
// posting.
bool CrashReporterClient::enqueue(const CrashReporterEvent& event, const std::vector<CrashReporterAttachment>& attachments) {
    std::string body;
    try {
        body = CrashReporterEnvelope::encode(compactEventID(), configuration_.dsn, CrashReporterJSON::encode(event),
                                             attachments, Date::now().timeIntervalSince1970());
    } catch (const std::invalid_argument&) {
        return false;  // text that is not UTF-8 cannot be framed
    }
    return enqueueBody(std::move(body));
}

bool CrashReporterClient::enqueueFilteredLog(const CrashReporterLogRecord& record) {
    if (!endpoint_) return false;
    std::string body;
    try {
        body = CrashReporterEnvelope::encodeLog(configuration_.dsn, CrashReporterJSON::encode(record),
                                                Date::now().timeIntervalSince1970());
    } catch (const std::invalid_argument&) {
        return false;
    }
    return enqueueBody(std::move(body));
}

bool CrashReporterClient::enqueueBody(std::string body) {
    MutexLock lock(mutex_);
    if (closed_) return false;
    // Added first, trimmed after: with 30 items waiting, the new one makes 31 and the oldest goes.
    // The result is true even then, so it does not promise a later post.
    queue_.push_back(Queued{std::move(body)});
    while (queue_.size() > maximumQueued) queue_.pop_front();
    return true;
}

// Moves the item out under the lock, so flushes running at once never take the same one and no
// lock is held during an upload. After close() it returns none, which ends a running flush.
std::optional<CrashReporterClient::Queued> CrashReporterClient::takeNext() {
    MutexLock lock(mutex_);
    if (closed_ || queue_.empty()) return std::nullopt;
    Queued next = std::move(queue_.front());
    queue_.pop_front();
    return next;
}

Task<std::size_t> CrashReporterClient::flush() {
    std::size_t answered = 0;
    while (std::optional<Queued> next = takeNext()) {
        // Without an upload function or endpoint the queue is still drained, and its items are
        // dropped unsent.
        if (!upload_ || !endpoint_) continue;
        HTTPRequest request;
        request.method = "POST";
        request.url = endpoint_->url;
        request.headers = {{"Content-Type", "application/x-sentry-envelope"},
                           {"X-Sentry-Auth", "Sentry sentry_version=7, sentry_key=" + endpoint_->publicKey +
                                                 ", sentry_client=velmora/" + BuildIdentity::version()},
                           {"User-Agent", NetworkEgress::userAgent()}};
        request.body = std::move(next->body);
        request.timeout = std::chrono::seconds(30);
        try {
            auto upload = upload_(std::move(request));
            (void)co_await std::move(upload);
            ++answered;
        } catch (const CancelledError&) {
            // Cancellation is passed on instead of being counted as a failed upload. The item in
            // hand is lost, while those not yet taken stay queued.
            throw;
        } catch (const std::exception&) {
            // Refused or failed: dropped, never retried behind the gate.
        }
    }
    co_return answered;
}

void CrashReporterClient::close() {
    // Flag and queue change under one lock, so nothing can be queued after the clearing. An
    // envelope that flush has already taken is not called back.
    MutexLock lock(mutex_);
    closed_ = true;
    queue_.clear();
}

bool CrashReporterClient::isClosed() const {
    MutexLock lock(mutex_);
    return closed_;
}

std::size_t CrashReporterClient::queuedCount() const {
    MutexLock lock(mutex_);
    return queue_.size();
}

} // namespace velmora
