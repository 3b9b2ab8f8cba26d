#pragma once

#include "app/crypto/keychain/SecureEnclaveUnwrapResult.hpp"
#include "platform/foundation/Bytes.hpp"

#include <functional>
#include <optional>

namespace velmora {

// The Secure Enclave the keychain front wraps master keys with. This platform
// has none: the system backend reports itself unavailable, so master keys go
// to the plaintext homes in their fixed order. Tests build simulated backends
// to drive the wrapped home.
class SecureEnclaveBackend {
public:
    using Wrap = std::function<std::optional<Bytes>(const Bytes&)>;
    using Unwrap = std::function<std::optional<Bytes>(const Bytes&)>;
    using UnwrapWithResult = std::function<SecureEnclaveUnwrapResult(const Bytes&)>;

    static SecureEnclaveBackend system() { return SecureEnclaveBackend(false, {}, {}); }
    // An absent unwrap result means the unwrap failed.
    static SecureEnclaveBackend simulated(bool isAvailable, Wrap wrap, Unwrap unwrap);
    // The unwrap function gives the result itself, so a test can produce a deferral.
    static SecureEnclaveBackend simulatedWithDeferral(bool isAvailable, Wrap wrap, UnwrapWithResult unwrap) {
        return SecureEnclaveBackend(isAvailable, std::move(wrap), std::move(unwrap));
    }

    bool isAvailable() const { return isAvailable_; }
    // The wrapped blob, or absent when wrapping failed.
    std::optional<Bytes> wrap(const Bytes& plaintext) const { return wrap_ ? wrap_(plaintext) : std::nullopt; }
    SecureEnclaveUnwrapResult unwrap(const Bytes& blob) const {
        return unwrap_ ? unwrap_(blob) : SecureEnclaveUnwrapResult::failed();
    }

private:
    SecureEnclaveBackend(bool isAvailable, Wrap wrap, UnwrapWithResult unwrap)
        : isAvailable_(isAvailable), wrap_(std::move(wrap)), unwrap_(std::move(unwrap)) {}

    bool isAvailable_;
    Wrap wrap_;
    UnwrapWithResult unwrap_;
};

inline SecureEnclaveBackend SecureEnclaveBackend::simulated(bool isAvailable, Wrap wrap, Unwrap unwrap) {
    UnwrapWithResult withResult = [unwrap = std::move(unwrap)](const Bytes& blob) {
        auto bytes = unwrap(blob);
        return bytes ? SecureEnclaveUnwrapResult::plaintext(std::move(*bytes)) : SecureEnclaveUnwrapResult::failed();
    };
    return SecureEnclaveBackend(isAvailable, std::move(wrap), std::move(withResult));
}

} // namespace velmora
