#include "app/crypto/EncryptionManager.hpp"
#include "platform/crypto/AesGcm.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <benchmark/benchmark.h>

namespace velmora {
namespace {

constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * KiB;

class FixedKeyProvider : public EncryptionKeyProvider {
public:
    KeyMaterial currentKeyMaterial() override { return {key, "test-v1"}; }
    std::optional<SymmetricKey> getEncryptionKey(const std::string&) override { return key; }
    SymmetricKey key = SymmetricKey::random();
};

struct Fixture {
    FixedKeyProvider keys;
    NotificationCenter center;
    ManualExecutor background;
    EncryptionManager manager{keys, center, background};
};

void setBytesProcessed(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Raw AES-256-GCM of the same bytes, the floor the envelope is measured against.
void BM_RawAesGcmSeal(benchmark::State& state) {
    const SymmetricKey key = SymmetricKey::random();
    const Bytes plaintext = Random::bytes(static_cast<std::size_t>(state.range(0)));
    const Bytes associatedData = Random::bytes(40);
    for (auto _ : state) {
        auto box = AesGcm::seal(plaintext, key, std::nullopt, associatedData);
        benchmark::DoNotOptimize(box);
    }
    setBytesProcessed(state);
}

void BM_RawAesGcmOpen(benchmark::State& state) {
    const SymmetricKey key = SymmetricKey::random();
    const Bytes plaintext = Random::bytes(static_cast<std::size_t>(state.range(0)));
    const Bytes associatedData = Random::bytes(40);
    const auto box = AesGcm::seal(plaintext, key, std::nullopt, associatedData);
    for (auto _ : state) {
        auto opened = AesGcm::open(box, key, associatedData);
        benchmark::DoNotOptimize(opened);
    }
    setBytesProcessed(state);
}

void BM_EnvelopeSeal(benchmark::State& state) {
    Fixture fixture;
    const Bytes plaintext = Random::bytes(static_cast<std::size_t>(state.range(0)));
    const Bytes associatedData = Random::bytes(36);
    for (auto _ : state) {
        auto envelope = fixture.manager.encrypt(plaintext, associatedData);
        benchmark::DoNotOptimize(envelope);
    }
    setBytesProcessed(state);
}

void BM_EnvelopeOpen(benchmark::State& state) {
    Fixture fixture;
    const Bytes plaintext = Random::bytes(static_cast<std::size_t>(state.range(0)));
    const auto envelope = fixture.manager.encrypt(plaintext, Random::bytes(36));
    for (auto _ : state) {
        auto opened = fixture.manager.decrypt(envelope);
        benchmark::DoNotOptimize(opened);
    }
    setBytesProcessed(state);
}

BENCHMARK(BM_RawAesGcmSeal)->Arg(KiB)->Arg(MiB)->Arg(64 * MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnvelopeSeal)->Arg(KiB)->Arg(MiB)->Arg(64 * MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawAesGcmOpen)->Arg(KiB)->Arg(MiB)->Arg(64 * MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnvelopeOpen)->Arg(KiB)->Arg(MiB)->Arg(64 * MiB)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmora
