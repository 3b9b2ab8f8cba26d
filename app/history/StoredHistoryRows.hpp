#pragma once

#include "app/model/ClipboardHistoryMetadata.hpp"
#include "platform/foundation/Logger.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class EncryptionManager;
class SecureStorageManager;

// The history's stored clips and rows as its files hold them (history.sqlite,
// the legacy index and the payload files), read outside the launch load: what
// a wipe names and what sync sees before the history has moved into
// history.sqlite. Reads only; any thread the files may be read on.
class StoredHistoryRows {
public:
    struct Collaborators {
        EncryptionManager& encryption;
        SecureStorageManager& payloadStore;
        // Where the legacy history index lives; history.sqlite sits beside it. None: the history has no files.
        std::optional<std::filesystem::path> historyIndexURL;
        // Whether the master key can be had now; taken as available when absent.
        std::function<bool()> activeKeyAvailable;
        // The sync layer's record of clips the user deleted, with their versions.
        std::function<std::map<std::string, std::int64_t>()> deletedVersions;
    };

    explicit StoredHistoryRows(Collaborators collaborators);

    // Where history.sqlite is; none when the history has no files.
    std::optional<std::filesystem::path> historyStoreURL() const;
    // Every clip the files name, with its highest version (a clip whose version cannot be read counts as the first).
    std::map<std::string, std::int64_t> storedClipVersions() const;
    // The rows of history.sqlite merged with those of the legacy index it has not taken in yet;
    // throws when the key is not available.
    std::vector<ClipboardHistoryMetadata> storedHistoryRowsBeforeCutOver() const;

private:
    std::map<std::string, std::int64_t> undrainedIndexClipVersions() const;

    const Collaborators collaborators_;
    const Logger logger_{"ClipboardManager"};
};

} // namespace velmora
