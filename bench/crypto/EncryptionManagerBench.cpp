#include "app/crypto/EncryptionManager.hpp"
#include "core/history/HistoryStoreEnvelope.hpp"
#include "platform/crypto/AesGcm.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

#include <time.h>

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

// This thread's CPU time: on a busy machine it counts only the work measured.
std::chrono::nanoseconds threadCpuTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Envelope and raw AES-256-GCM of the same size, in alternating batches so
// both see the same conditions; a batch is timed as a whole, so reading the
// clock costs neither side. speed_vs_raw is the envelope's speed as a fraction
// of raw AES-GCM's (1 = as fast), from CPU time. For small payloads most of
// the envelope's extra time is its item key: HKDF-SHA256 over a fresh salt is
// eight SHA-256 blocks, run one after another.
template <typename Raw, typename Envelope>
void compareWithRaw(benchmark::State& state, Raw&& raw, Envelope&& envelope) {
    const int batch = state.range(0) <= 64 * KiB ? 64 : 1;
    std::chrono::nanoseconds rawTime{};
    std::chrono::nanoseconds envelopeTime{};
    for (auto _ : state) {
        const auto start = threadCpuTime();
        for (int i = 0; i < batch; ++i) raw();
        const auto middle = threadCpuTime();
        for (int i = 0; i < batch; ++i) envelope();
        rawTime += middle - start;
        envelopeTime += threadCpuTime() - middle;
    }
    const auto perCall = [&](std::chrono::nanoseconds total) {
        return std::chrono::duration<double, std::micro>(total).count() /
               (static_cast<double>(state.iterations()) * batch);
    };
    state.counters["raw_us"] = perCall(rawTime);
    state.counters["envelope_us"] = perCall(envelopeTime);
    state.counters["speed_vs_raw"] = perCall(rawTime) / perCall(envelopeTime);
}

void BM_EnvelopeSealVsRaw(benchmark::State& state) {
    Fixture fixture;
    const SymmetricKey key = SymmetricKey::random();
    const Bytes plaintext = Random::bytes(static_cast<std::size_t>(state.range(0)));
    const Bytes associatedData = Random::bytes(36);
    const Bytes rawAssociatedData = Random::bytes(40);
    compareWithRaw(
        state,
        [&] {
            auto box = AesGcm::seal(plaintext, key, std::nullopt, rawAssociatedData);
            benchmark::DoNotOptimize(box);
        },
        [&] {
            auto envelope = fixture.manager.encrypt(plaintext, associatedData);
            benchmark::DoNotOptimize(envelope);
        });
}

// An envelope's open against raw AES-256-GCM opening `box` under `key`.
template <typename Box, typename Open>
void compareOpenWithRaw(benchmark::State& state, const Box& box, const SymmetricKey& key,
                        const Bytes& rawAssociatedData, Open&& open) {
    compareWithRaw(
        state,
        [&] {
            auto opened = AesGcm::open(box, key, rawAssociatedData);
            benchmark::DoNotOptimize(opened);
        },
        [&] {
            auto opened = open();
            benchmark::DoNotOptimize(opened);
        });
}

void BM_EnvelopeOpenVsRaw(benchmark::State& state) {
    Fixture fixture;
    const SymmetricKey key = SymmetricKey::random();
    const Bytes plaintext = Random::bytes(static_cast<std::size_t>(state.range(0)));
    const Bytes rawAssociatedData = Random::bytes(40);
    const auto box = AesGcm::seal(plaintext, key, std::nullopt, rawAssociatedData);
    const auto envelope = fixture.manager.encrypt(plaintext, Random::bytes(36));
    compareOpenWithRaw(state, box, key, rawAssociatedData, [&] { return fixture.manager.decrypt(envelope); });
}

// A history header row as the launch opens it: a 1 KiB row blob (two padding
// blocks) through the manager's key lookup, bound to its label and a row id of
// the usual UUID length. Raw AES-256-GCM opens the same bytes with associated
// data of the same length.
void BM_HistoryRowEnvelopeOpenVsRaw(benchmark::State& state) {
    Fixture fixture;
    const SymmetricKey key = SymmetricKey::random();
    const Bytes plaintext = Random::bytes(static_cast<std::size_t>(state.range(0)));
    const Bytes associatedData =
        HistoryStoreEnvelope::metaAAD("0F8E3B7A-52C4-4D1E-9A6B-3C2D1E0F9A8B", HistoryStoreEnvelope::metaLabel);
    const Bytes rawAssociatedData = Random::bytes(EnvelopeLabels::v2AADPrefix.size() + associatedData.size());
    const auto box = AesGcm::seal(plaintext, key, std::nullopt, rawAssociatedData);
    const Bytes blob = HistoryStoreEnvelope::seal(plaintext, fixture.keys.key, "test-v1", associatedData);
    compareOpenWithRaw(state, box, key, rawAssociatedData,
                       [&] { return fixture.manager.openHistoryEnvelope(blob, associatedData); });
}

BENCHMARK(BM_EnvelopeSealVsRaw)->Arg(KiB)->Arg(MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnvelopeOpenVsRaw)->Arg(KiB)->Arg(MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryRowEnvelopeOpenVsRaw)->Arg(KiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawAesGcmSeal)->Arg(KiB)->Arg(MiB)->Arg(64 * MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnvelopeSeal)->Arg(KiB)->Arg(MiB)->Arg(64 * MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawAesGcmOpen)->Arg(KiB)->Arg(MiB)->Arg(64 * MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnvelopeOpen)->Arg(KiB)->Arg(MiB)->Arg(64 * MiB)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmora
