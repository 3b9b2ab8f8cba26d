#include "app/account/EmergencyKitRenderer.hpp"
#include "app/account/RecoveryKitQRCode.hpp"
#include "app/account/SetupCodeLink.hpp"
#include "core/account/keys/AccountSecretKey.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace velmora {
namespace {

constexpr const char* benchEmail = "alice@example.com";
const std::string benchRecoveryHex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string benchSecretKey() {
    return AccountSecretKey::generate(benchEmail, [](std::size_t n) { return Bytes(n, 42); });
}

// One whole kit with a master password, a Secret Key and the QR code of its setup link: what the
// user waits for when saving or printing.
void BM_EmergencyKitPDF(benchmark::State& state) {
    const EmergencyKitSpec spec{benchRecoveryHex, benchEmail, Date(790000000), true, benchSecretKey()};
    const EmergencyKitRenderer::SetupLinkMaker link = [](std::string_view e, std::string_view k) {
        return SetupCodeLink::make(e, k);
    };
    for (auto _ : state) {
        std::optional<Bytes> data = EmergencyKitRenderer::pdfData(spec, link, "support@velmora.app");
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_EmergencyKitPDF)->Unit(benchmark::kMicrosecond);

// The QR code shown on screen: the module grid scaled ten times.
void BM_RecoveryKitQRImage(benchmark::State& state) {
    const std::string link = *SetupCodeLink::make(benchEmail, benchSecretKey());
    for (auto _ : state) {
        std::optional<RecoveryKitQRImage> image = RecoveryKitQRCode::makeImage(link, 10);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_RecoveryKitQRImage)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmora
