/*
 * Locates, reads and narrows the acknowledgements list. The steps are chained by the caller:
 * resourceURL gives a path, load decodes that file, and filter drops what the channel does not
 * list. Nothing is cached, so each load reads the file again.
 */
#include "app/shell/ThirdPartyAcknowledgementsCatalog.hpp"

#include "platform/foundation/Files.hpp"

#include <system_error>

namespace velmora {

namespace {

std::optional<std::filesystem::path> executableFolder() {
    std::error_code error;
    // The link names the running binary itself, so the result does not depend on the working
    // directory. On failure the installed folder is just left out of the search.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty()) return std::nullopt;
    return executable.parent_path();
}

} // namespace

std::vector<std::filesystem::path> ThirdPartyAcknowledgementsCatalog::applicationResourceFolders() {
    std::vector<std::filesystem::path> folders;
    if (const auto folder = executableFolder()) folders.push_back(*folder / ".." / "share" / "velmora");
#ifdef VELMORA_SOURCE_DIR
    folders.push_back(std::filesystem::path(VELMORA_SOURCE_DIR) / "resources");
#endif
    return folders;
}

std::optional<std::filesystem::path> ThirdPartyAcknowledgementsCatalog::resourceURL(
    const std::optional<std::filesystem::path>& folder) {
    // The vector selects the other overload; passing the bare path would convert to an optional
    // and call this function again.
    if (folder) return resourceURL(std::vector<std::filesystem::path>{*folder});
    return resourceURL(applicationResourceFolders());
}

std::optional<std::filesystem::path> ThirdPartyAcknowledgementsCatalog::resourceURL(
    const std::vector<std::filesystem::path>& folders) {
    for (const auto& folder : folders) {
        const auto candidate = folder / resourceFileName;
        std::error_code error;
        // Links are followed here, as they are in load, and a folder that cannot be examined
        // counts as having no file.
        if (std::filesystem::is_regular_file(candidate, error)) return candidate.lexically_normal();
    }
    return std::nullopt;
}

std::vector<ThirdPartyAcknowledgement> ThirdPartyAcknowledgementsCatalog::load(const std::filesystem::path& file) {
    const Bytes bytes = Files::readFile(file, maxResourceBytes, Files::FollowSymlinks::yes);
    // The view borrows the buffer only during the call; the decoded entries own their strings.
    return ThirdPartyAcknowledgement::decodeList(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<ThirdPartyAcknowledgement> ThirdPartyAcknowledgementsCatalog::filter(
    const std::vector<ThirdPartyAcknowledgement>& entries, DistributionChannel channel) {
    if (channel == DistributionChannel::direct) return entries;
    std::vector<ThirdPartyAcknowledgement> kept;
    for (const auto& entry : entries) {
        if (!entry.directOnly) kept.push_back(entry);
    }
    return kept;
}

} // namespace velmora
