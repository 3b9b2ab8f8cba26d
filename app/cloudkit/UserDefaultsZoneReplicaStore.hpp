#pragma once

#include "app/cloudkit/CloudKitZoneReplica.hpp"
#include "platform/runtime/Mutex.hpp"

#include <cstdint>
#include <mutex>
#include <string>

namespace velmora {

class UserDefaults;

// Each zone's replica as one JSON document (data value) under `keyPrefix`
// followed by the zone name. The document is a persistent format:
//   {"schemaVersion": 3, "tokenData": <Base64 of the archived token, only with
//    a token>, "entries": [{"id", "modifiedAt", "version", "deviceID"}...],
//    "pendingRefetch": [names, ascending], "lastReconciledAt": <date, only
//    when known>, "passesSinceReconcile": <integer>}
// Dates are seconds since 2001-01-01. Unknown members are ignored.
class UserDefaultsZoneReplicaStore final : public CloudKitZoneReplicaStore {
public:
    static constexpr std::int64_t schemaVersion = 3;
    // The prefix this program uses for its replicas.
    static constexpr const char* defaultKeyPrefix = "velmora.cloudkit.zoneReplica.";

    UserDefaultsZoneReplicaStore(UserDefaults& userDefaults, std::string keyPrefix);

    CloudKitZoneReplica replica(const std::string& zoneName) override;
    void save(const CloudKitZoneReplica& replica, const std::string& zoneName) override;
    void discardReplica(const std::string& zoneName) override;

private:
    UserDefaults& userDefaults_;
    std::string keyPrefix_;
    // Serialises each read-modify-write of the replicas in the defaults.
    Mutex lock_;
};

} // namespace velmora
