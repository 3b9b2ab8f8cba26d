#pragma once

#include "app/desktop/DistributionChannel.hpp"
#include "app/shell/ThirdPartyAcknowledgement.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace velmora {

// Where the acknowledgements resource lives and how its list is narrowed for
// the build's channel. The list is not compiled in: it is the file
// "ThirdPartyAcknowledgements.json" in the application's resources.
struct ThirdPartyAcknowledgementsCatalog {
    static constexpr const char* resourceFileName = "ThirdPartyAcknowledgements.json";
    // Larger files are refused rather than read.
    static constexpr std::uint64_t maxResourceBytes = 4 * 1024 * 1024;

    // The application's resource folders, in search order: "<executable
    // folder>/../share/velmora" (an installed build), then the source tree's
    // "resources" folder (a build run from its build folder).
    static std::vector<std::filesystem::path> applicationResourceFolders();

    // With a folder given, only that folder is searched; otherwise the
    // application's resource folders in order. Nothing when no regular file
    // of that name is found.
    static std::optional<std::filesystem::path> resourceURL(const std::optional<std::filesystem::path>& folder = std::nullopt);
    static std::optional<std::filesystem::path> resourceURL(const std::vector<std::filesystem::path>& folders);

    // Reads and decodes a resource file. Throws FileError when it cannot be
    // read (or is larger than maxResourceBytes) and DecodingError when it is
    // not a valid list.
    static std::vector<ThirdPartyAcknowledgement> load(const std::filesystem::path& file);

    // The entries for a channel, in their order: the App Store build drops the
    // entries marked directOnly; the direct build keeps them all.
    static std::vector<ThirdPartyAcknowledgement> filter(const std::vector<ThirdPartyAcknowledgement>& entries,
                                                         DistributionChannel channel);
};

} // namespace velmora
