#pragma once

#include "platform/crypto/Sha256.hpp"
#include "platform/runtime/Mutex.hpp"

#include <cstdint>
#include <mutex>
#include <set>
#include <string_view>

namespace velmora {

// The texts judged secret by heuristics during this run (a password copied from a
// browser, a clip flagged earlier, a secret past the scan bound), so that every
// later check of the same text treats it as secret. Only salted SHA-256 digests
// are kept, never the texts; the salt is drawn at random once per process and
// never stored, so digests mean nothing outside this run. Thread-safe.
class HeuristicSecretRegistry {
public:
    HeuristicSecretRegistry();
    HeuristicSecretRegistry(const HeuristicSecretRegistry&) = delete;
    HeuristicSecretRegistry& operator=(const HeuristicSecretRegistry&) = delete;

    // The process-wide registry, created on first use.
    static HeuristicSecretRegistry& shared();

    void registerText(std::string_view text);
    bool contains(std::string_view text) const;
    // Moves by one each time a text not yet held is registered.
    std::uint64_t generation() const;
    // SHA-256 over the salt followed by the text's UTF-8 bytes.
    Sha256::Digest digest(std::string_view text) const;

private:
    std::array<std::uint8_t, 16> salt_{};
    mutable Mutex lock_;
    std::set<Sha256::Digest> digests_ GUARDED_BY(lock_);
    std::uint64_t generation_ GUARDED_BY(lock_) = 0;
};

} // namespace velmora
