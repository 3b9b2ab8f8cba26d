#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Reads what a crash report needs from an ELF file on disk: its GNU build id and the
// function symbol that holds an address. The file is mapped read-only and every offset
// taken from it is checked against the mapping before it is read, so a damaged or
// foreign file gives no answer rather than a crash.
class ElfSymbolFile {
public:
    // Null when the file cannot be opened or is not a 64-bit ELF file of this machine.
    static std::unique_ptr<ElfSymbolFile> open(const std::filesystem::path& path);
    ~ElfSymbolFile();
    ElfSymbolFile(const ElfSymbolFile&) = delete;
    ElfSymbolFile& operator=(const ElfSymbolFile&) = delete;

    // The bytes of the NT_GNU_BUILD_ID note; empty when the file has none.
    const std::vector<std::uint8_t>& buildId() const { return buildId_; }

    // The function whose symbol covers `virtualAddress` (an address in the file's own
    // address space: a run-time address minus the object's load address), demangled,
    // from the full symbol table or else the dynamic one; nullopt when none does.
    std::optional<std::string> functionContaining(std::uint64_t virtualAddress) const;

private:
    ElfSymbolFile(const std::uint8_t* data, std::size_t size);
    void readBuildId();

    const std::uint8_t* data_;
    std::size_t size_;
    std::vector<std::uint8_t> buildId_;
};

} // namespace velmora
