#include "app/crypto/keychain/MasterKeyAuditSink.hpp"

#include "platform/runtime/SerialQueue.hpp"

#include <utility>

namespace velmora {

MasterKeyAuditSink::MasterKeyAuditSink(Executor& queue, std::weak_ptr<SecurityAuditSink> destination)
    : queue_(queue), destination_(std::move(destination)) {}

void MasterKeyAuditSink::send(const SecurityAuditEvent& event) const {
    std::weak_ptr<SecurityAuditSink> destination;
    {
        MutexLock guard(mutex_);
        destination = destination_;
    }
    queue_.post([destination, event] {
        if (auto log = destination.lock()) log->logSecurityEvent(event);
    });
}

std::function<void(const SecurityAuditEvent&)> MasterKeyAuditSink::function() const {
    return [this](const SecurityAuditEvent& event) { send(event); };
}

MasterKeyAuditSink& MasterKeyAuditSink::shared() {
    static SerialQueue queue("com.velmora.keyrotation.audit");
    static MasterKeyAuditSink instance(queue, {});
    return instance;
}

void MasterKeyAuditSink::setDestination(std::weak_ptr<SecurityAuditSink> destination) {
    MutexLock guard(mutex_);
    destination_ = std::move(destination);
}

} // namespace velmora
