#pragma once

#include "app/model/SecurityAuditSink.hpp"
#include "platform/runtime/Mutex.hpp"

#include <functional>
#include <memory>
#include <mutex>

namespace velmora {

class Executor;

// The key manager's way to the audit log: each event is handed to a
// background queue and written there, so no key operation waits on the log.
// The log is held weakly; events that find no log are dropped.
class MasterKeyAuditSink {
public:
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
};

} // namespace velmora
