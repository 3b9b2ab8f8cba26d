/*
 * Calls an encoder looked up in a separately loaded library and copies the modules it hands back
 * into a Symbol.
 */
#include "app/account/QRCodeLibrary.hpp"

#include <climits>

namespace velmora {

QRCodeLibrary::QRCodeLibrary(std::filesystem::path library, std::string function)
    : encode_(std::move(library), std::move(function), "the QR code library") {}

QRCodeLibrary& QRCodeLibrary::beside() {
    static QRCodeLibrary library(ProgramLibrary::programFolder() / "libvelmora_qrencode.so", "velmora_qr_encode");
    return library;
}

std::optional<QRCodeLibrary::Symbol> QRCodeLibrary::encode(std::string_view text, int level, std::string& failure) {
    const auto function = reinterpret_cast<Encode>(encode_.address(failure));
    if (function == nullptr) return std::nullopt;
    Symbol symbol;
    // Checked before the size is narrowed to int; a longer text counts as one that cannot be
    // encoded.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return symbol;
    // The lambda captures nothing, as it must to become a plain function pointer, so the symbol
    // travels through `context`. Without a callback it stays empty.
    function(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), level,
             [](void* context, int width, const unsigned char* modules) {
                 auto& found = *static_cast<Symbol*>(context);
                 found.width = width;
                 found.modules.assign(modules, modules + static_cast<std::size_t>(width) * static_cast<std::size_t>(width));
             },
             &symbol);
    return symbol;
}

} // namespace velmora
