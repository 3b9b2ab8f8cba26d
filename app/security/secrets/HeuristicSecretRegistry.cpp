/*
 * Remembers texts as salted digests in a set, with a counter that lets a caller notice that the
 * set has grown. Registering and looking up hash the text the same way, so the salt must stay
 * fixed after construction.
 */
#include "app/security/secrets/HeuristicSecretRegistry.hpp"

#include "platform/crypto/Random.hpp"

namespace velmora {

HeuristicSecretRegistry::HeuristicSecretRegistry() { Random::fill(salt_); }

HeuristicSecretRegistry& HeuristicSecretRegistry::shared() {
    static HeuristicSecretRegistry* registry = new HeuristicSecretRegistry(); // lives until the process ends
    return *registry;
}

Sha256::Digest HeuristicSecretRegistry::digest(std::string_view text) const {
    Sha256 hasher;
    hasher.update(salt_);
    hasher.update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return hasher.finalize();
}

void HeuristicSecretRegistry::registerText(std::string_view text) {
    // Hashed before the lock is taken, so a long text does not hold up other threads; the salt
    // needs no lock because it no longer changes.
    const auto value = digest(text);
    MutexLock guard(lock_);
    // A repeated text leaves the counter alone, so results based on the current generation stay
    // valid.
    if (digests_.insert(value).second) ++generation_;
}

bool HeuristicSecretRegistry::contains(std::string_view text) const {
    const auto value = digest(text);
    MutexLock guard(lock_);
    return digests_.contains(value);
}

std::uint64_t HeuristicSecretRegistry::generation() const {
    MutexLock guard(lock_);
    return generation_;
}

} // namespace velmora
