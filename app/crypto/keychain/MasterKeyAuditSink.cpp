/*
 * Each event goes from the sending thread to a queue task, which locks the weak log and writes
 * there. Until a live log has been given, events wait in held_, and setDestination later moves
 * them to the queue. One mutex covers both sides, so an event is either held or posted, not both.
 */
#include "app/crypto/keychain/MasterKeyAuditSink.hpp"

#include "platform/runtime/SerialQueue.hpp"

#include <utility>

namespace velmora {

MasterKeyAuditSink::MasterKeyAuditSink(Executor& queue, std::weak_ptr<SecurityAuditSink> destination)
    : queue_(queue), destination_(std::move(destination)) {
    MutexLock guard(mutex_);
    destinationGiven_ = !destination_.expired();
}

void MasterKeyAuditSink::send(const SecurityAuditEvent& event) const {
    std::weak_ptr<SecurityAuditSink> destination;
    {
        MutexLock guard(mutex_);
        if (!destinationGiven_) {
            // At the cap the oldest events win: with 64 held, the 65th is dropped.
            if (held_.size() < maxHeldEvents) held_.push_back(event);
            return;
        }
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
    // Declared after the queue it refers to, so it is destroyed first.
    static MasterKeyAuditSink instance(queue, {});
    return instance;
}

void MasterKeyAuditSink::setDestination(std::weak_ptr<SecurityAuditSink> destination) {
    MutexLock guard(mutex_);
    destination_ = std::move(destination);
    // An expired log leaves destinationGiven_ alone, so before the first live log events go on
    // being held.
    if (destination_.expired()) return;
    destinationGiven_ = true;
    // Posted under the lock: an event sent meanwhile queues after the held ones.
    for (auto& event : held_) {
        queue_.post([destination = destination_, event = std::move(event)] {
            if (auto log = destination.lock()) log->logSecurityEvent(event);
        });
    }
    held_.clear();
    held_.shrink_to_fit();
}

} // namespace velmora
