#pragma once

#include "app/model/ClipboardSyncPayload.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// One clip a sync pass brought in, sealed for this computer's history, as the
// history takes it in.
struct SyncArrival {
    std::string id{};
    // The clip's content sealed for local storage: what its payload file holds.
    EncryptedData encrypted{};
    std::int64_t version = 0;
    Date modifiedAt{};
    std::vector<std::string> contentTypes{};
    std::optional<SyncItemMutableState> mutableState{};
    // The plaintext sealed into `encrypted`, when whoever sealed it still holds
    // it: the history then decodes it instead of opening the seal again.
    std::optional<Bytes> plaintext{};
};

} // namespace velmora
