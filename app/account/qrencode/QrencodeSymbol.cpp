// libqrencode behind QRCodeLibrary's function: this file is the library
// libvelmora_qrencode.so, which the program loads with the first QR code it
// draws.

#include "app/account/QRCodeLibrary.hpp"

#include <qrencode.h>

#include <memory>
#include <type_traits>

namespace {

struct QRcodeRelease {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

extern "C" __attribute__((visibility("default"))) bool velmora_qr_encode(
    const unsigned char* data, int size, int level,
    void (*found)(void* context, int width, const unsigned char* modules), void* context) {
    static_assert(std::is_same_v<decltype(&velmora_qr_encode), velmora::QRCodeLibrary::Encode>);
    static constexpr QRecLevel levels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    if (level < 0 || level > 3) return false;
    // Version 0: the smallest version that holds the bytes.
    const std::unique_ptr<QRcode, QRcodeRelease> code(QRcode_encodeData(size, data, 0, levels[level]));
    if (code == nullptr || code->width <= 0) return false;
    found(context, code->width, code->data);
    return true;
}
