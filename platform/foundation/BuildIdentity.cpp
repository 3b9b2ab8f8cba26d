/*
 * Answers what this build is from two sources: texts fixed by build macros, and the ELF program
 * headers of the objects mapped into the process. For the latter, loadedObjects has the loader
 * call collectBuildLoadedObject for one object after another, which records the executable span
 * and hands note segments to buildIdFromNotes. The running executable's id comes from such a walk
 * limited to one object, and its hex is kept in a function-local static.
 */
#include "platform/foundation/BuildIdentity.hpp"

#include "platform/foundation/Hex.hpp"

#include "VelmoraSourceRevision.hpp"

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>

#ifndef VELMORA_VERSION
#error "VELMORA_VERSION is set by the build from the project's version"
#endif
#ifndef VELMORA_SOURCE_REVISION
#error "VELMORA_SOURCE_REVISION is written by the build from the source checkout"
#endif
#ifndef VELMORA_BUILD_NUMBER
#define VELMORA_BUILD_NUMBER ""
#endif

namespace velmora {
namespace {

std::size_t buildNoteAlign4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

struct BuildObjectWalk {
    std::vector<BuildIdentity::LoadedObject> objects;
    std::size_t limit = 0;
};

int collectBuildLoadedObject(dl_phdr_info* info, std::size_t, void* data) {
    auto& walk = *static_cast<BuildObjectWalk*>(data);
    // A non-zero return ends dl_iterate_phdr, so with a limit of 1 the second call stops the walk.
    if (walk.objects.size() >= walk.limit) return 1;
    BuildIdentity::LoadedObject object;
    object.name = info->dlpi_name ? info->dlpi_name : "";
    object.loadAddress = info->dlpi_addr;
    // Begins as an inverted span, so min and max work from the first segment on, and an object
    // without executable segments fails the start < end test and keeps 0 for both.
    std::uint64_t start = UINT64_MAX;
    std::uint64_t end = 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const auto& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X)) {
            start = std::min<std::uint64_t>(start, info->dlpi_addr + segment.p_vaddr);
            end = std::max<std::uint64_t>(end, info->dlpi_addr + segment.p_vaddr + segment.p_memsz);
        } else if (segment.p_type == PT_NOTE && object.buildId.empty()) {
            // An object can have several note segments; they are tried in turn until one yields an
            // id.
            object.buildId = BuildIdentity::buildIdFromNotes(
                reinterpret_cast<const std::uint8_t*>(info->dlpi_addr + segment.p_vaddr), segment.p_memsz);
        }
    }
    if (start < end) {
        object.executableStart = start;
        object.executableEnd = end;
    }
    walk.objects.push_back(std::move(object));
    return 0;
}

} // namespace

const std::string& BuildIdentity::version() {
    static const std::string text = VELMORA_VERSION;
    return text;
}

std::optional<std::string> BuildIdentity::buildNumber() {
    static const std::string number = VELMORA_BUILD_NUMBER;
    if (number.empty()) return std::nullopt;
    return number;
}

const std::string& BuildIdentity::executableBuildIdHex() {
    static const std::string hex = [] {
        const auto objects = loadedObjects(1);
        return objects.empty() ? std::string() : lowerHex(objects.front().buildId);
    }();
    return hex;
}

const std::string& BuildIdentity::sourceRevision() {
    static const std::string revision = VELMORA_SOURCE_REVISION;
    return revision;
}

std::string BuildIdentity::buildText() { return sourceRevision(); }

std::vector<BuildIdentity::LoadedObject> BuildIdentity::loadedObjects(std::size_t limit) {
    BuildObjectWalk walk;
    walk.limit = limit;
    if (limit > 0) ::dl_iterate_phdr(collectBuildLoadedObject, &walk);
    // A member of a local is not moved implicitly on return; without std::move the list would be
    // copied.
    return std::move(walk.objects);
}

std::vector<std::uint8_t> BuildIdentity::buildIdFromNotes(const std::uint8_t* notes, std::size_t size) {
    std::size_t offset = 0;
    while (notes && size - offset >= sizeof(ElfW(Nhdr))) {
        ElfW(Nhdr) header;
        // Copied out because the bytes carry no promise of being aligned for a header.
        std::memcpy(&header, notes + offset, sizeof header);
        offset += sizeof header;
        const std::size_t nameSize = buildNoteAlign4(header.n_namesz);
        const std::size_t descSize = buildNoteAlign4(header.n_descsz);
        // offset never passes size, so these subtractions cannot wrap.
        if (nameSize > size - offset || descSize > size - offset - nameSize) break;
        const auto* name = notes + offset;
        const auto* desc = notes + offset + nameSize;
        // The owner name's length counts its terminating NUL, hence 4. A note with a 20-byte id
        // takes 12 + 4 + 20 = 36 bytes.
        if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
            return {desc, desc + header.n_descsz};
        }
        offset += nameSize + descSize;
    }
    return {};
}

} // namespace velmora
