#include "app/crypto/storage/SecureStorageManager.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A payload folder on the disk the benchmark runs from (not a RAM-backed /tmp).
struct PayloadFolder {
    fs::path root = fs::current_path() / ("velmora-bench-payloads-" + std::to_string(::getpid()));
    ~PayloadFolder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

EncryptedData recordOf(std::int64_t ciphertextBytes) {
    EncryptedData record;
    record.ciphertext = Random::bytes(static_cast<std::size_t>(ciphertextBytes));
    record.nonce = Random::bytes(12);
    record.tag = Random::bytes(16);
    record.salt = Random::bytes(32);
    record.metadata.keyId = "bench-key";
    record.metadata.nonce = record.nonce;
    record.metadata.authTag = record.tag;
    return record;
}

// One sealed payload written (temporary file, flush, rename, folder flush)
// and read back from its file, bypassing the cache.
void BM_PayloadWriteRead(benchmark::State& state) {
    PayloadFolder folder;
    SerialQueue main("bench main");
    SerialQueue background("bench background");
    SecureStorageManager store(folder.root / "EncryptedData", main, background);
    const EncryptedData record = recordOf(state.range(0));
    for (auto _ : state) {
        syncWait(store.performDirectWrite(record, "clip"));
        benchmark::DoNotOptimize(store.readStoredPayload("clip"));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_PayloadWriteRead)->Arg(1024)->Arg(1024 * 1024)->Arg(64 * 1024 * 1024)->Unit(benchmark::kMillisecond);

// The cache-first read of a record that is cached.
void BM_PayloadCachedRetrieve(benchmark::State& state) {
    PayloadFolder folder;
    SerialQueue main("bench main");
    SerialQueue background("bench background");
    SecureStorageManager store(folder.root / "EncryptedData", main, background);
    syncWait(store.performDirectWrite(recordOf(state.range(0)), "clip"));
    syncWait(store.updateCache(store.readStoredPayload("clip"), "clip"));
    for (auto _ : state) benchmark::DoNotOptimize(syncWait(store.retrieve("clip")));
}
BENCHMARK(BM_PayloadCachedRetrieve)->Arg(1024)->Arg(1024 * 1024)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmora
