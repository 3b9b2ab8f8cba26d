#pragma once

#include "platform/crashreport/CrashReporterConfiguration.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/Task.hpp"

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Where an envelope is posted for a data-source name "https://KEY@HOST/PREFIX/PROJECT":
// "https://HOST/PREFIX/api/PROJECT/envelope/", with the key for the auth header. None for a
// name that is not of that form (no key, a password, no host, a project that is not digits).
struct CrashReporterEndpoint {
    std::string url;
    std::string publicKey;
    static std::optional<CrashReporterEndpoint> fromDSN(std::string_view dsn);
};

// One event as the relay takes it: a JSON header line {"event_id","dsn","sent_at"}, then per
// item a JSON header line {"type","length"[,"filename","content_type"]} and the item's bytes,
// each followed by a line break.
struct CrashReporterEnvelope {
    static std::string encode(const std::string& eventID, std::string_view dsn, const std::string& eventJSON,
                              const std::vector<CrashReporterAttachment>& attachments, double sentAt);
    // One log record: a header line {"sent_at","dsn"}, then {"type":"log","item_count":1,
    // "content_type":"application/vnd.sentry.items.log+json","length"} and {"items":[record]}.
    static std::string encodeLog(std::string_view dsn, const std::string& recordJSON, double sentAt);
};

// The crash reporter's in-process part: it takes events through the configuration's
// before-send hook, keeps what passes in memory, and posts each kept envelope through the
// one upload function it was given (the crash-report egress gate) when flushed. It has no
// other way out, writes nothing to disk and holds no thread of its own. close() drops every
// item still queued; a closed reporter takes nothing more. Any thread.
class CrashReporterClient {
public:
    using Upload = NetworkEgress::ExecuteFunction;

    // Queued items kept at most; the oldest is dropped past it.
    static constexpr std::size_t maximumQueued = 30;

    CrashReporterClient(CrashReporterConfiguration configuration, Upload upload);

    // The event (with `attachments`) as the hook let it through, queued; false when the hook
    // dropped it, the hook is absent, the data-source name is unusable or the reporter is
    // closed. An event without an id is given a fresh one.
    bool capture(CrashReporterEvent event, std::vector<CrashReporterAttachment> attachments = {});
    // An event that already passed this configuration's hooks (the trace sink's), queued as
    // it is; false when the data-source name is unusable or the reporter is closed.
    bool enqueueFiltered(const CrashReporterEvent& event);
    // A log record that already passed the log hook, queued as it is; same refusals.
    bool enqueueFilteredLog(const CrashReporterLogRecord& record);

    // Posts every queued envelope, oldest first, one at a time. An envelope that got any
    // HTTP answer is done with (judging the status is the caller's); one whose upload threw
    // (refused by the gate, or a transport failure) is dropped too, so nothing is retried
    // behind the gate's back. Returns the number of envelopes that got an answer.
    Task<std::size_t> flush();

    void close();
    bool isClosed() const;
    std::size_t queuedCount() const;
    const CrashReporterConfiguration& configuration() const { return configuration_; }

private:
    struct Queued {
        std::string body;
    };
    std::optional<Queued> takeNext();
    bool enqueue(const CrashReporterEvent& event, const std::vector<CrashReporterAttachment>& attachments);
    bool enqueueBody(std::string body);

    const CrashReporterConfiguration configuration_;
    const Upload upload_;
    const std::optional<CrashReporterEndpoint> endpoint_;
    mutable Mutex mutex_;
    std::deque<Queued> queue_ GUARDED_BY(mutex_);
    bool closed_ GUARDED_BY(mutex_) = false;
};

} // namespace velmora
