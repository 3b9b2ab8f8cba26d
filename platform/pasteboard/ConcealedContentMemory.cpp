/*
 * Recognises concealed text by comparing its keyed digest with those of recently marked texts.
 * Reading and hashing happen between two holds of the lock, so a slow reader does not block other
 * threads.
 */
#include "platform/pasteboard/ConcealedContentMemory.hpp"

#include "platform/crypto/ConstantTime.hpp"
#include "platform/crypto/HmacSha256.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/crypto/SecureZero.hpp"

#include <algorithm>

namespace velmora {

ConcealedContentMemory::ConcealedContentMemory() { Random::fill(key_); }

ConcealedContentMemory::~ConcealedContentMemory() { secureZero(key_.data(), key_.size()); }

ConcealedContentMemory::Digest ConcealedContentMemory::digestOf(const Bytes& text) const {
    return HmacSha256::authenticationCode(text, key_);
}

bool ConcealedContentMemory::concealed(bool marked, const std::function<std::optional<Bytes>()>& text) {
    {
        MutexLock lock(mutex_);
        // Nothing remembered means nothing can match, so unmarked text is not even read.
        if (!marked && digests_.empty()) return false;
    }
    const auto bytes = text ? text() : std::nullopt;
    if (!bytes || bytes->empty()) return marked;
    const auto digest = digestOf(*bytes);
    MutexLock lock(mutex_);
    const auto known = std::find_if(digests_.begin(), digests_.end(), [&digest](const Digest& other) {
        return constantTimeEquals(other, digest);
    });
    if (!marked) return known != digests_.end();
    // Moves a repeated text to the newest place, so it neither fills two slots nor is dropped
    // early.
    if (known != digests_.end()) digests_.erase(known);
    digests_.push_back(digest);
    while (digests_.size() > remembered) digests_.pop_front();
    return true;
}

} // namespace velmora
