#pragma once

#include "platform/runtime/Mutex.hpp"
#include <string>

namespace velmora {

class UserDefaults;

// Server certificates the user accepted by hand, one SHA-256 fingerprint of
// the leaf certificate (64 lower-case hex digits) per host, kept in the user
// defaults under `defaultsKey` as a dictionary of lower-case host to
// lower-case fingerprint. The key carries no scheme and no port; pinning a new
// certificate for a host replaces the old pin.
//
// Every call is synchronous. Reads may run side by side; trust and revoke run
// alone, so each read-modify-write is atomic with respect to other calls
// through the same store. Two stores over one defaults do not coordinate:
// make one per settings screen and hand it to the transports it creates.
class WebDAVTrustStore {
public:
    static constexpr const char* defaultsKey = "velmora.webdav.trustedFingerprints";

    // Reads nothing until the first call. `defaults` must outlive the store.
    explicit WebDAVTrustStore(UserDefaults& defaults);

    // Whether the pin of the host (any letter case) equals the fingerprint
    // (any letter case). A stored value of another shape holds no pins.
    bool isTrusted(const std::string& host, const std::string& fingerprint) const;
    // Pins the fingerprint for the host, replacing an earlier pin; a stored
    // value of another shape is replaced by a dictionary of this pin alone.
    void trust(const std::string& host, const std::string& fingerprint);
    // Removes the host's pin; the dictionary is written back even when the
    // host had none.
    void revoke(const std::string& host);

private:
    // The queue "velmora.webdav.trust": readers shared, writers alone.
    mutable SharedMutex queue_;
    UserDefaults& defaults_ GUARDED_BY(queue_);
};

} // namespace velmora
