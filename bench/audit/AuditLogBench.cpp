/*
 * Times two sides of the audit log: appending entries through the logger, and checking a full set
 * of rotated files. Both cases start from a Fixture, whose logger signs with a key kept in an
 * in-memory keyring. The checking case does not log its entries: it reads that key back, builds
 * the chained lines itself with the logger's own static helpers, and writes the packed files where
 * the logger keeps its logs. The chain tip goes into the keychain last, once the final hash and
 * sequence are known, and only the report is timed.
 */
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/RawDeflate.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "platform/runtime/SystemClock.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <benchmark/benchmark.h>

#include <fstream>

namespace velmora {
namespace {

// Finishes at once for whatever string it is given, so no prompt can hold up a run.
class AllowAll : public AuditExportAuthorizing {
public:
    Task<void> authorize(std::string) override { co_return; }
};

// A logger over a temporary folder and an in-memory keyring.
struct Fixture {
    // The keychain must exist before the logger, which is handed a reference to it. The closing
    // flush matters to key(), which finds nothing to read until the queued key creation has run.
    Fixture() {
        Logger::setMinimumLevel(LogLevel::error);
        keychain = std::make_unique<KeychainManager>(std::make_shared<KeychainSeamItems>(seam),
                                                     SecureEnclaveBackend::system(), false, std::nullopt, true);
        logger = SecurityAuditLogger::create({folder / "AuditLogs", folder / "Exports", *keychain, false, queue, main,
                                              clock, std::make_shared<AllowAll>(), "UTC"});
        // Its signing key is made on the audit queue.
        logger->flushPendingWrites();
    }
    // Reads the seam directly rather than through the manager, so the account, service and home
    // given here must match where the logger's key was stored.
    SymmetricKey key() {
        auto read = seam->read(KeychainQuery{"com.velmora.encryption.data", SecurityAuditLogger::signingKeyAccount,
                                             KeychainHome::login, true});
        return SymmetricKey(read.item->data);
    }

    // Members are destroyed in reverse order, so the logger goes before the queue, keychain,
    // executor, clock and folder it was created with. Keep it last.
    testing::TemporaryFolder folder;
    SystemClock clock;
    ManualExecutor main;
    std::shared_ptr<MemoryKeychainSeam> seam = std::make_shared<MemoryKeychainSeam>();
    std::unique_ptr<KeychainManager> keychain;
    SerialQueue queue{"com.velmora.audit.bench"};
    std::shared_ptr<SecurityAuditLogger> logger;
};

SecurityAuditEvent event() {
    SecurityAuditEvent made;
    made.id = Uuid::random();
    made.timestamp = Date::now();
    made.type = SecurityAuditEvent::EventType::dataAccess;
    made.userId = "bench";
    made.details = {{"action", "reveal"}, {"itemId", Uuid::random().uuidString()}, {"classification", "secret"}};
    made.sessionId = Uuid::random().uuidString();
    made.ipAddress = "127.0.0.1";
    return made;
}

// Each entry is appended and flushed to stable storage before the next.
void BM_WriteEntriesWithFsync(benchmark::State& state) {
    Fixture fixture;
    // Built once outside the loop, so making random ids and the details map is not timed; the same
    // event is logged every time.
    const auto sample = event();
    for (auto _ : state) {
        for (int index = 0; index < 100; ++index) fixture.logger->logSecurityEvent(sample);
        // Inside the timed loop, so an iteration ends when its 100 entries are written, not merely
        // queued.
        fixture.logger->flushPendingWrites();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 100);
}
// Wall time, because waiting for storage would hardly show in the thread's CPU time.
BENCHMARK(BM_WriteEntriesWithFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

// The full integrity report over ten rotated files of 10 MiB each (compressed, as rotation leaves them).
void BM_VerifyTenRotatedFilesOfTenMebibytes(benchmark::State& state) {
    Fixture fixture;
    const SymmetricKey key = fixture.key();
    // The hash and the sequence run on from file to file, so the ten files form one chain: the
    // first entry of the second file names the last hash of the first.
    std::string previous;
    std::int64_t sequence = 0;
    const std::string filler(200, 'f');
    for (int file = 0; file < 10; ++file) {
        std::string text;
        // The size is tested before each append, so a file ends with the entry that takes it past
        // the limit.
        while (text.size() <= SecurityAuditLogger::maxLogFileSize) {
            auto made = event();
            made.details["note"] = filler;
            const std::string entry = SecurityAuditLogger::createStructuredLogEntry(made);
            const std::string hash = SecurityAuditLogger::computeEntryHash(entry, &key);
            ++sequence;
            // The signature covers the previous hash and the sequence as well as the entry, so the
            // sequence is raised before this line and the previous hash replaced only after it.
            text += entry + "|HASH:" + hash + "|SIG:" +
                    SecurityAuditLogger::expectedEntrySignature(entry, previous, sequence, key) +
                    "|PREVHASH:" + previous + "|SEQ:" + std::to_string(sequence) + "\n";
            previous = hash;
        }
        const auto packed = RawDeflate::compress(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        // The numbers run from 1000 to 1009, all four digits, so name order is also chain order.
        // The temporary stream closes at the end of the statement, which leaves the file complete
        // before the report reads it.
        std::ofstream((fixture.folder / "AuditLogs" / ("audit_2025-03-01_" + std::to_string(1000 + file) + ".log.gz")),
                      std::ios::binary)
            .write(reinterpret_cast<const char*>(packed->data()), static_cast<std::streamsize>(packed->size()));
    }
    // Here the two variables describe the last entry of the tenth file, which is what the tip has
    // to record.
    const std::string tip = SecurityAuditLogger::encodeChainTip(
        {sequence, previous, SecurityAuditLogger::tipMAC(sequence, previous, key)});
    fixture.keychain->storeData(Bytes(tip.begin(), tip.end()), SecurityAuditLogger::tipAccount,
                                KeychainWriteMode::addOrUpdate, KeychainImplementation::fileBased);
    for (auto _ : state) {
        const auto reports = fixture.logger->generateFullIntegrityReport();
        for (const auto& report : reports) {
            // A report that finds a fault ends the run as an error, so the time of a failed check
            // is never shown as a result.
            if (!report.isValid) state.SkipWithError(("invalid report for " + report.logFile).c_str());
        }
        benchmark::DoNotOptimize(reports);
    }
    // Counts uncompressed text, not the packed bytes on disk: three iterations give 3 x 10 x the
    // size limit, slightly under the real total because each file runs a little over.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 10 *
                            static_cast<std::int64_t>(SecurityAuditLogger::maxLogFileSize));
}
BENCHMARK(BM_VerifyTenRotatedFilesOfTenMebibytes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
} // namespace velmora
