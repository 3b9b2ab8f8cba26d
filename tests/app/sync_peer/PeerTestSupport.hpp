#pragma once

#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "core/sync/InMemoryLocalSyncSecretBackend.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/runtime/ManualClock.hpp"

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::testing {

inline Bytes peerBytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string peerTextOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline Bytes peerHexBytes(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(hexDigitValue(hex[i]) * 16 + hexDigitValue(hex[i + 1])));
    }
    return out;
}

// 0x00, 0x01, ... 0x1f.
inline Bytes countingKey() {
    Bytes key;
    for (int i = 0; i < 32; ++i) key.push_back(static_cast<std::uint8_t>(i));
    return key;
}

// An in-memory backend whose operations can be made to fail, per operation
// and optionally for one key only, like a keychain that refuses.
class ScriptedSecretBackend final : public LocalSyncSecretBackend {
public:
    enum class Op { store, retrieve, remove };

    void store(const Bytes& secret, const std::string& key) override {
        check(Op::store, key);
        inner_.store(secret, key);
    }
    std::optional<Bytes> retrieve(const std::string& key) override {
        check(Op::retrieve, key);
        return inner_.retrieve(key);
    }
    void remove(const std::string& key) override {
        check(Op::remove, key);
        inner_.remove(key);
    }

    // From now on `op` throws for `key` (every key when empty).
    void fail(Op op, std::string key = {}) { failing_[op] = std::move(key); }
    void heal() { failing_.clear(); }

    // Past the failures, for setting up and inspecting.
    void put(const std::string& key, const Bytes& value) { inner_.store(value, key); }
    std::optional<Bytes> peek(const std::string& key) { return inner_.retrieve(key); }

private:
    void check(Op op, const std::string& key) const {
        const auto found = failing_.find(op);
        if (found != failing_.end() && (found->second.empty() || found->second == key)) {
            throw std::runtime_error("keychain refused");
        }
    }

    InMemoryLocalSyncSecretBackend inner_;
    std::map<Op, std::string> failing_;
};

} // namespace velmora::testing
