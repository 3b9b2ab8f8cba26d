#include "app/settings/AboutPaneModel.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/net/NetworkEgress.hpp"

#include <elf.h>
#include <link.h>

#include <cstring>

namespace velmora {

namespace {

bool isBlank(const std::optional<std::string>& value) {
    return !value || Text::trimmingSpacesAndNewlines(*value).empty();
}

struct BuildIdSearch {
    std::optional<std::string> hex;
};

int findMainExecutableBuildId(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<BuildIdSearch*>(data);
    // The first object listed is the executable itself.
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const auto& header = info->dlpi_phdr[i];
        if (header.p_type != PT_NOTE) continue;
        const auto* cursor = reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
        const unsigned char* end = cursor + header.p_memsz;
        while (cursor + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            std::memcpy(&note, cursor, sizeof note);
            const unsigned char* name = cursor + sizeof note;
            const unsigned char* desc = name + ((note.n_namesz + 3u) & ~3u);
            const unsigned char* next = desc + ((note.n_descsz + 3u) & ~3u);
            if (next > end) break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                static constexpr char digits[] = "0123456789abcdef";
                std::string hex;
                for (ElfW(Word) b = 0; b < note.n_descsz; ++b) {
                    hex.push_back(digits[desc[b] >> 4]);
                    hex.push_back(digits[desc[b] & 0x0F]);
                }
                search->hex = std::move(hex);
                return 1;
            }
            cursor = next;
        }
    }
    return 1; // only the executable is looked at
}

} // namespace

std::string AboutPaneModel::versionDisplay(const std::optional<BuildInfo>& info) {
    if (!info || isBlank(info->shortVersion) || isBlank(info->buildVersion)) {
        Logger("Settings").fault(
            "The build carries no usable version or build number — About cannot report a version");
        return versionUnavailable;
    }
    return "Version " + *info->shortVersion + " (" + *info->buildVersion + ")";
}

std::string AboutPaneModel::appName(const std::optional<BuildInfo>& info) {
    return info && info->name ? *info->name : std::string(fallbackName);
}

std::string AboutPaneModel::copyright(const std::optional<BuildInfo>& info) {
    return info && info->copyright ? *info->copyright : std::string(fallbackCopyright);
}

std::optional<std::string> AboutPaneModel::executableBuildId() {
    BuildIdSearch search;
    dl_iterate_phdr(&findMainExecutableBuildId, &search);
    return search.hex;
}

AboutPaneModel::BuildInfo AboutPaneModel::live() {
    BuildInfo info;
    info.name = fallbackName;
    // The egress's User-Agent is "Velmora/<the version this was built as>".
    const std::string& agent = NetworkEgress::userAgent();
    if (const auto slash = agent.find('/'); slash != std::string::npos) info.shortVersion = agent.substr(slash + 1);
    if (auto id = executableBuildId()) info.buildVersion = id->substr(0, 12);
    return info;
}

} // namespace velmora
