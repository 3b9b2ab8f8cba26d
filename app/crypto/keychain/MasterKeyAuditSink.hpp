#pragma once

#include "app/model/SecurityAuditSink.hpp"
#include "platform/runtime/Mutex.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora {

class Executor;

// The key manager's way to the audit log: each event is handed to a
// background queue and written there, so no key operation waits on the log.
// The log is held weakly. Events sent before any log was given (the launch
// loads or makes the master key while the audit log is still being built) are
// kept, up to `maxHeldEvents`, and handed to the first log given, in order;
// once a log was given, events that find it gone are dropped.
class MasterKeyAuditSink {
public:
    static constexpr std::size_t maxHeldEvents = 64;

    MasterKeyAuditSink(Executor& queue, std::weak_ptr<SecurityAuditSink> destination);

    void send(const SecurityAuditEvent& event) const;
    // The sink as the function KeyRotationManager takes. The function refers
    // to this object, which must outlive it.
    std::function<void(const SecurityAuditEvent&)> function() const;

    // The process-wide sink over its own low-priority queue. Its log is set by
    // the composition root once the audit log exists.
    static MasterKeyAuditSink& shared();
    void setDestination(std::weak_ptr<SecurityAuditSink> destination);

private:
    Executor& queue_;
    mutable Mutex mutex_;
    std::weak_ptr<SecurityAuditSink> destination_ GUARDED_BY(mutex_);
    bool destinationGiven_ GUARDED_BY(mutex_) = false;
    mutable std::vector<SecurityAuditEvent> held_ GUARDED_BY(mutex_);
};

} // namespace velmora
