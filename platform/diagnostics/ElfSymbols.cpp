/*
 * Maps an ELF file and answers two questions from its section headers: which build id it carries
 * and which function covers an address. Opening validates the file header and the whole section
 * header table once, and the later loops rely on that. The place each section points to is still
 * checked separately before use. Structures are copied out with memcpy, since their offsets in the
 * file need not be aligned.
 */
#include "platform/diagnostics/ElfSymbols.hpp"

#include "platform/foundation/BuildIdentity.hpp"

#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace velmora {
namespace {

// Files larger than this are not mapped for symbols (no program of ours comes near it).
constexpr std::size_t largestElfSymbolFile = std::size_t{2} << 30;

// Written without adding offset and length, as that sum could wrap. For size 100, offset 90 with
// length 10 passes and length 11 fails; an offset past the end fails before the subtraction.
bool elfRangeInside(std::uint64_t offset, std::uint64_t length, std::size_t size) {
    return offset <= size && length <= size - offset;
}

// Names that are not mangled C++ names, such as plain C ones, give a nonzero status and are
// returned as they are. The demangler allocates with malloc, hence free.
std::string elfDemangledSymbol(const char* name) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        std::string text(demangled);
        std::free(demangled);
        return text;
    }
    std::free(demangled);
    return name;
}

} // namespace

std::unique_ptr<ElfSymbolFile> ElfSymbolFile::open(const std::filesystem::path& path) {
    // Non-blocking, so a name that leads to a pipe or device cannot stall the launch; only regular files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat info {};
    // The minimum size makes the header copy below stay inside the mapping.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < static_cast<off_t>(sizeof(Elf64_Ehdr)) ||
        static_cast<std::uint64_t>(info.st_size) > largestElfSymbolFile) {
        ::close(fd);
        return nullptr;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    // The mapping stays valid after the descriptor is closed.
    if (mapped == MAP_FAILED) return nullptr;
    const auto* data = static_cast<const std::uint8_t*>(mapped);
    Elf64_Ehdr header;
    std::memcpy(&header, data, sizeof header);
    const bool usable = std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
                        header.e_shentsize == sizeof(Elf64_Shdr) &&
                        elfRangeInside(header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr), size);
    if (!usable) {
        ::munmap(mapped, size);
        return nullptr;
    }
    // From here the object owns the mapping, so its destructor unmaps it even if reading the build
    // id throws.
    std::unique_ptr<ElfSymbolFile> file(new ElfSymbolFile(data, size));
    file->readBuildId();
    return file;
}

ElfSymbolFile::ElfSymbolFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

ElfSymbolFile::~ElfSymbolFile() { ::munmap(const_cast<std::uint8_t*>(data_), size_); }

// Stops at the first note section that yields an id; other notes give an empty result and the
// search goes on.
void ElfSymbolFile::readBuildId() {
    Elf64_Ehdr header;
    std::memcpy(&header, data_, sizeof header);
    for (std::uint16_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        std::memcpy(&section, data_ + header.e_shoff + i * sizeof(Elf64_Shdr), sizeof section);
        if (section.sh_type != SHT_NOTE || !elfRangeInside(section.sh_offset, section.sh_size, size_)) continue;
        buildId_ = BuildIdentity::buildIdFromNotes(data_ + section.sh_offset, section.sh_size);
        if (!buildId_.empty()) return;
    }
}

std::optional<std::string> ElfSymbolFile::functionContaining(std::uint64_t virtualAddress) const {
    Elf64_Ehdr header;
    std::memcpy(&header, data_, sizeof header);
    // The full table is searched first because it also lists local functions; a stripped file
    // often has only the dynamic one.
    for (const std::uint32_t wanted : {std::uint32_t{SHT_SYMTAB}, std::uint32_t{SHT_DYNSYM}}) {
        for (std::uint16_t i = 0; i < header.e_shnum; ++i) {
            Elf64_Shdr table;
            std::memcpy(&table, data_ + header.e_shoff + i * sizeof(Elf64_Shdr), sizeof table);
            // sh_link is the index of the table's string section, so it must be in range before it
            // is used to locate that header.
            if (table.sh_type != wanted || table.sh_entsize != sizeof(Elf64_Sym) || table.sh_link >= header.e_shnum) {
                continue;
            }
            if (!elfRangeInside(table.sh_offset, table.sh_size, size_)) continue;
            Elf64_Shdr strings;
            std::memcpy(&strings, data_ + header.e_shoff + table.sh_link * sizeof(Elf64_Shdr), sizeof strings);
            if (!elfRangeInside(strings.sh_offset, strings.sh_size, size_) || strings.sh_size == 0) continue;
            const auto* names = reinterpret_cast<const char*>(data_ + strings.sh_offset);
            const std::size_t count = table.sh_size / sizeof(Elf64_Sym);
            for (std::size_t s = 0; s < count; ++s) {
                Elf64_Sym symbol;
                std::memcpy(&symbol, data_ + table.sh_offset + s * sizeof(Elf64_Sym), sizeof symbol);
                // Undefined symbols are imports whose code lies in another object.
                if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF) continue;
                // A symbol at 0x1000 of size 0x40 covers 0x103f but not 0x1040, and one of size 0
                // covers nothing. The first test keeps the subtraction from wrapping.
                if (virtualAddress < symbol.st_value || virtualAddress - symbol.st_value >= symbol.st_size) continue;
                if (symbol.st_name >= strings.sh_size) continue;
                // The name must end inside its string table.
                const auto* name = names + symbol.st_name;
                if (!std::memchr(name, '\0', strings.sh_size - symbol.st_name)) continue;
                return elfDemangledSymbol(name);
            }
        }
    }
    return std::nullopt;
}

} // namespace velmora
