/*
 * Times the platform's AES-GCM, HKDF, SHA-256 and HMAC wrappers on random keys and data. Setup
 * stays outside the timing loops, and the benchmarks whose input size varies by argument also
 * report throughput through one shared helper.
 */
#include "platform/crypto/AesGcm.hpp"
#include "platform/crypto/Hkdf.hpp"
#include "platform/crypto/HmacSha256.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/crypto/SymmetricKey.hpp"

#include <benchmark/benchmark.h>

namespace velmora {
namespace {

constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * KiB;

// Call it after the timing loop, when the iteration count is final. 1000 iterations of 1 KiB count
// as 1,024,000 bytes. Associated data is not counted, though its cost is in the time.
void setBytesProcessed(benchmark::State& state, std::int64_t size) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

void BM_AesGcmSeal(benchmark::State& state) {
    const SymmetricKey key = SymmetricKey::random();
    const Bytes plaintext = Random::bytes(static_cast<std::size_t>(state.range(0)));
    const Bytes associatedData = Random::bytes(36);
    for (auto _ : state) {
        auto box = AesGcm::seal(plaintext, key, std::nullopt, associatedData);
        benchmark::DoNotOptimize(box);
    }
    setBytesProcessed(state, state.range(0));
}
BENCHMARK(BM_AesGcmSeal)->Arg(KiB)->Arg(MiB)->Arg(64 * MiB)->Unit(benchmark::kMicrosecond);

// The box is sealed once, before timing. Opening must use the same key and associated data, or
// authentication fails.
void BM_AesGcmOpen(benchmark::State& state) {
    const SymmetricKey key = SymmetricKey::random();
    const Bytes associatedData = Random::bytes(36);
    const auto box =
        AesGcm::seal(Random::bytes(static_cast<std::size_t>(state.range(0))), key, std::nullopt, associatedData);
    for (auto _ : state) {
        Bytes plaintext = AesGcm::open(box, key, associatedData);
        benchmark::DoNotOptimize(plaintext);
    }
    setBytesProcessed(state, state.range(0));
}
// Same sizes as the seal benchmark, so the two can be compared directly.
BENCHMARK(BM_AesGcmOpen)->Arg(KiB)->Arg(MiB)->Arg(64 * MiB)->Unit(benchmark::kMicrosecond);

// Input and output sizes are fixed, so only time per derivation is reported. Salt and info are
// reused, leaving their creation out of the figure.
void BM_HkdfDerive32ByteKey(benchmark::State& state) {
    const SymmetricKey master = SymmetricKey::random();
    const Bytes salt = Random::bytes(32);
    const Bytes info = {'v', 'e', 'l', 'm', 'o', 'r', 'a', '.', 'b', 'e', 'n', 'c', 'h', '.', 'v', '1'};
    for (auto _ : state) {
        SymmetricKey derived = Hkdf::deriveKey(master, salt, info, 32);
        benchmark::DoNotOptimize(derived);
    }
}
BENCHMARK(BM_HkdfDerive32ByteKey)->Unit(benchmark::kMicrosecond);

void BM_Sha256(benchmark::State& state) {
    const Bytes data = Random::bytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto digest = Sha256::hash(data);
        benchmark::DoNotOptimize(digest);
    }
    setBytesProcessed(state, state.range(0));
}
BENCHMARK(BM_Sha256)->Arg(MiB)->Unit(benchmark::kMicrosecond);

// HMAC also hashes its key pads and an outer block, a fixed cost the byte count leaves out, so
// throughput at 1 KiB reads lower than for long messages.
void BM_HmacSha256(benchmark::State& state) {
    const SymmetricKey key = SymmetricKey::random();
    const Bytes data = Random::bytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto mac = HmacSha256::authenticationCode(data, key);
        benchmark::DoNotOptimize(mac);
    }
    setBytesProcessed(state, state.range(0));
}
BENCHMARK(BM_HmacSha256)->Arg(KiB)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmora
