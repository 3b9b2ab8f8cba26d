#pragma once

#include "platform/nearby/NearbyServiceDirectory.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A rendezvous for processes of this user on this machine, for tests where no
// Avahi daemon runs: publishing writes one small file into a shared folder
// (the service type, the peer's display name and instance id, the process id,
// 127.0.0.1 and the port) and removes it when the registration ends; browsing
// reads the folder every `pollInterval` on a thread of its own and reports the
// peers that come and go, other than itself.
//
// The folder is created (0700) when missing. Only regular files this user owns,
// of a bounded size, that parse in full and whose process is still alive are
// taken; a peer's name or id never becomes part of a path (files are named by
// this process's own random instance id and a counter).
class FolderServiceDirectory final : public NearbyServiceDirectory {
public:
    static constexpr std::chrono::milliseconds defaultPollInterval{200};
    // Larger files are not read.
    static constexpr std::size_t maximumEntryBytes = 1024;

    explicit FolderServiceDirectory(std::filesystem::path folder,
                                    std::chrono::milliseconds pollInterval = defaultPollInterval);

    std::unique_ptr<NearbyDirectoryRegistration> publish(const std::string& serviceType, const NearbyPeerID& peer,
                                                         std::uint16_t port, FailureHandler onFailure) override;
    std::unique_ptr<NearbyDirectoryRegistration> browse(const std::string& serviceType, const NearbyPeerID& self,
                                                        FoundHandler onFound, LostHandler onLost,
                                                        FailureHandler onFailure) override;

    const std::filesystem::path& folder() const { return folder_; }

    // One published entry as it is written to its file.
    struct Entry {
        std::string serviceType{};
        NearbyPeerID peer{"Velmora"};
        NearbyEndpoint endpoint{};
        long processID{0};
    };
    static std::string encodeEntry(const Entry& entry);
    // None for anything but exactly one complete, well-formed entry.
    static std::optional<Entry> decodeEntry(std::string_view text);

private:
    std::filesystem::path folder_;
    std::chrono::milliseconds pollInterval_;
};

} // namespace velmora
