#pragma once

#include "platform/foundation/ProgramLibrary.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// libqrencode's encoder, in a library of its own (libvelmora_qrencode.so
// beside the program) that is loaded with the first QR code drawn: the
// account screens' codes are rare, and a launch draws none.
class QRCodeLibrary {
public:
    // The library's function: the symbol of `size` bytes at `data` encoded as
    // bytes at the smallest version that holds them, at correction level
    // `level` (0 to 3: L, M, Q, H). `width` modules a side, handed to `found`
    // row by row from the top, one byte a module, its lowest bit set for a dark
    // one. False when libqrencode cannot encode them.
    using Encode = bool (*)(const unsigned char* data, int size, int level,
                            void (*found)(void* context, int width, const unsigned char* modules), void* context);

    // The symbol's modules, row by row; `width` a side.
    struct Symbol {
        int width = 0;
        std::vector<std::uint8_t> modules;
    };

    QRCodeLibrary(std::filesystem::path library, std::string function);

    // The library beside the running program.
    static QRCodeLibrary& beside();

    // The symbol of `text` at `level`; an empty symbol when libqrencode cannot
    // encode it. None, with `failure` saying why, when the library cannot be
    // loaded (every call then fails the same way; it is tried once).
    std::optional<Symbol> encode(std::string_view text, int level, std::string& failure);

private:
    ProgramLibrary::LoadedFunction encode_;
};

} // namespace velmora
