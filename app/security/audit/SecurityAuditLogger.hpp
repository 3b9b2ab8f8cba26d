#pragma once

#include "app/security/audit/AuditEventIndex.hpp"
#include "app/security/audit/AuditExportAuthorizing.hpp"
#include "app/security/audit/AuditExportOptions.hpp"
#include "app/security/audit/AuditIntegrityReport.hpp"
#include "app/model/SecurityAuditSink.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/DayStamp.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <concepts>
#include <exception>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Clock;
class Executor;
class KeychainManager;
class SerialQueue;

// The program's one audit sink. Every event becomes one signed, hash-chained
// line appended to the audit file of the current local day:
//
//   entry|HASH:<hex>|SIG:<base64>|PREVHASH:<hex or nothing>|SEQ:<n>\n
//
// where entry is the event as sorted-key compact JSON, HASH the HMAC-SHA256 of
// the entry under the signing key, and SIG the Base64 HMAC-SHA256 of
// PREVHASH + "|" + entry + "|SEQ:" + n. The chain runs across day files and
// launches: the sequence and the last hash are kept as an authenticated tip in
// the keychain. Day files above 10 MiB are rotated, compressed (raw DEFLATE,
// named .log.gz) and listed with their digests in an authenticated inventory
// in the keychain; the ten newest rotated files are kept.
//
// Threads: callers never wait for a write. All file work (writes, rotation,
// reads, exports and verification) runs on the audit queue, one block at a
// time, so no reader ever sees a line half written; a paged read takes the
// files' bytes there and may inflate and index them on other threads. The
// synchronous reading, export and verification members may be called from any
// thread except the keychain's queue; they run on the audit queue and wait for it.
class SecurityAuditLogger final : public SecurityAuditSink, public std::enable_shared_from_this<SecurityAuditLogger> {
public:
    static constexpr const char* signingKeyAccount = "Velmora-AuditSigningKey";
    static constexpr const char* tipAccount = "Velmora-AuditChainTip";
    static constexpr const char* inventoryAccount = "Velmora-AuditRotatedInventory";
    static constexpr const char* lastEntryHashFileName = "last_entry_hash";
    static constexpr const char* systemUserId = "SYSTEM";
    // Today's file rotates once it is larger than this.
    static constexpr std::uint64_t maxLogFileSize = 10'485'760;
    // Rotated files kept by the clean-up.
    static constexpr std::size_t maxLogFiles = 10;
    static constexpr std::chrono::seconds logRotationCheckInterval{3600};

    struct Environment {
        // The data folder + "AuditLogs"; created 0700.
        std::filesystem::path auditLogDirectory;
        // Where the logger's own exports go; kept apart from the audit files.
        std::filesystem::path exportDirectory;
        KeychainManager& keychain;
        // Whether that keychain front was built with a data-protection access
        // group: a new signing key is then stored in the data-protection home.
        bool keychainHasDataProtectionGroup = false;
        // The audit queue: every write, read, export, verification and rotation.
        SerialQueue& auditQueue;
        // Runs the hourly rotation check timer.
        Executor& main;
        const Clock& clock;
        std::shared_ptr<AuditExportAuthorizing> exportAuthorizer;
        // IANA zone of the day stamps; empty means the system's zone.
        std::string timeZone;
    };

    // The chain tip kept in the keychain.
    struct AuditChainTip {
        std::int64_t sequence = 0;
        std::string lastEntryHash;
        std::string tipMAC;
        friend bool operator==(const AuditChainTip&, const AuditChainTip&) = default;
    };
    struct RotatedFileRecord {
        std::string fileName;
        std::string contentSHA256;
        friend bool operator==(const RotatedFileRecord&, const RotatedFileRecord&) = default;
    };
    struct RotatedFileInventory {
        std::vector<RotatedFileRecord> files;
        std::string inventoryMAC;
        friend bool operator==(const RotatedFileInventory&, const RotatedFileInventory&) = default;
    };

    enum class ContentReplacementSource { peer, localEdit };

    // A details value of the typed logging operations, turned into text:
    // a Boolean as "true"/"false", an integer in decimal, a text as it is.
    class DetailValue {
    public:
        DetailValue(std::string text) : text_(std::move(text)) {}
        DetailValue(const char* text) : text_(text) {}
        DetailValue(bool value) : text_(value ? "true" : "false") {}
        template <std::integral T>
            requires(!std::same_as<T, bool>)
        DetailValue(T value) : text_(std::to_string(value)) {}
        const std::string& text() const { return text_; }

    private:
        std::string text_;
    };
    using Details = std::map<std::string, DetailValue>;

    // Sets up the directory and the rotation timer, and puts the reading of the signing key and
    // the chain state first on the audit queue. Throws std::invalid_argument without an authoriser.
    static std::shared_ptr<SecurityAuditLogger> create(Environment environment);
    // Reads the signing key and the chain tip from the keyring as `create` reads them, so that
    // they wait in the keychain's session cache when it asks (the launch does this beside Qt's
    // start). Whatever fails here is met again, and handled, by `create`.
    static void readKeyringEntriesAhead(KeychainManager& keychain);
    ~SecurityAuditLogger() override;
    SecurityAuditLogger(const SecurityAuditLogger&) = delete;
    SecurityAuditLogger& operator=(const SecurityAuditLogger&) = delete;

    // --- Writing -------------------------------------------------------------------------
    // Queues the event and returns at once; failures only reach the log.
    void logSecurityEvent(const SecurityAuditEvent& event) override;
    // Waits until every write queued before the call has finished.
    void flushPendingWrites();

    // --- Typed logging (build the event on the caller's thread, then queue it) --------------
    void logSecurityEvent(SecurityAuditEvent::EventType type, const Details& details);
    void logAuthentication(bool success, const std::string& method, const std::optional<std::string>& userId,
                           const Details& details = {});
    void logDataAccess(const std::string& itemId, const std::string& action, const std::string& classification,
                       bool success);
    void logSecurityThreat(const std::string& threatType, SecurityAuditEvent::Severity severity,
                           const Details& details = {});
    void logSystemEvent(const std::string& action, const Details& details = {});
    void logRetentionSweep(const std::string& sweep, std::int64_t itemCount, std::int64_t bytesFreed,
                           const std::string& policyValue, bool complianceActive, const Details& extra = {});
    void logHistoryIndexQuarantine(const std::string& disposition, const std::optional<std::string>& destinationName);
    void logSyncEvent(const std::string& action, SecurityAuditEvent::Severity severity, const Details& details = {});
    void logContentReplacement(const std::string& itemId, std::optional<std::int64_t> revision,
                               ContentReplacementSource source, std::int64_t sizeBytes);

    // --- The line format -------------------------------------------------------------------
    // The entry text: sorted-key compact JSON of the event.
    static std::string createStructuredLogEntry(const SecurityAuditEvent& event);
    // HMAC-SHA256 of the entry under the key (plain SHA-256 without one), as lower-case hex.
    static std::string computeEntryHash(const std::string& entry, const SymmetricKey* key);
    // Base64 HMAC-SHA256 of prevHash + "|" + entry [+ "|SEQ:" + sequence].
    static std::string expectedEntrySignature(const std::string& logEntry, const std::string& prevHash,
                                              std::optional<std::int64_t> sequence, const SymmetricKey& key);
    // Base64 HMAC-SHA256 of "<sequence>|<lastEntryHash>".
    static std::string tipMAC(std::int64_t sequence, const std::string& lastEntryHash, const SymmetricKey& key);
    // Base64 HMAC-SHA256 of "name:digest|name:digest..." over the records sorted by name.
    static std::string inventoryMAC(std::vector<RotatedFileRecord> files, const SymmetricKey& key);

    // --- Verification (runs on the audit queue) ---------------------------------------------
    // Without a file: today's file, with the tip rule. Without enforceTip:
    // the tip rule applies exactly when the file is today's.
    AuditIntegrityReport verifyAuditLogIntegrity(std::optional<std::filesystem::path> file = std::nullopt,
                                                 std::optional<bool> enforceTip = std::nullopt);
    // Every audit file, oldest first (the newest with the tip rule), then the inventory.
    std::vector<AuditIntegrityReport> generateFullIntegrityReport();
    // The same, waiting without blocking the caller's thread.
    Task<std::vector<AuditIntegrityReport>> fullIntegrityReport();
    AuditIntegrityReport verifyRotatedInventory();

    // --- Reading and exports ------------------------------------------------------------------
    // Events of every audit file stamped within [from, to], oldest first.
    // Throws AuditError (invalid range, undecompressible file) or FileError.
    std::vector<SecurityAuditEvent> readAuditEvents(Date from, Date to);
    Task<std::vector<SecurityAuditEvent>> fetchAuditEvents(Date from, Date to);
    // The same range read for paging: the files are read on the audit queue; then each file is
    // inflated and its lines indexed by timestamp on `helpers`, several files at once, and the
    // first `firstPageSize` events decoded there. Without helpers the audit queue does it all.
    // The index decodes the other events on any thread as its pages are asked for. Throws as
    // readAuditEvents.
    Task<AuditEventPages> pageAuditEvents(Date from, Date to, std::size_t firstPageSize, Executor* helpers = nullptr);
    // Write an export into the export folder and return its location. Two
    // exports in the same second get distinct names.
    std::filesystem::path createAuditExport(Date from, Date to, AuditExportOptions options);
    std::filesystem::path createCSVExport(Date from, Date to);
    // Ask the export authorisation, export on the audit queue, then record the export.
    Task<std::filesystem::path> exportAuditLogs(Date from, Date to, AuditExportOptions options);
    Task<std::filesystem::path> exportAuditLogsAsCSV(Date from, Date to);

    // --- Chain tip, inventory and rotation (members the writer uses; public for checks) -------
    std::optional<AuditChainTip> readChainTip();
    std::optional<AuditChainTip> authenticatedChainTip(const SymmetricKey& key);
    std::optional<RotatedFileInventory> readRotatedInventory(const SymmetricKey& key);
    // Rotates today's file when it is larger than maxLogFileSize (on the audit queue).
    void checkLogRotation();

    // --- State -------------------------------------------------------------------------------------
    const std::filesystem::path& auditLogDirectory() const { return environment_.auditLogDirectory; }
    const std::filesystem::path& exportDirectory() const { return environment_.exportDirectory; }
    // Today's file: "audit_" + local date "yyyy-MM-dd" + ".log".
    std::filesystem::path currentLogFile() const;
    std::string currentLogFileName() const;
    // Once the signing key has been read (on the audit queue).
    bool isEphemeralKey() const;
    bool hasSigningKey() const;
    // The chain state after the writes queued so far.
    std::int64_t entrySequence();
    std::string previousEntryHash();

    // The non-empty lines of an audit file's text, cut at every line break
    // (LF, VT, FF, CR, NEL, LINE and PARAGRAPH SEPARATOR).
    static std::vector<std::string> auditLines(const std::string& text);

    // The JSON forms kept in the keychain.
    static std::string encodeChainTip(const AuditChainTip& tip);
    static std::optional<AuditChainTip> decodeChainTip(const Bytes& bytes);
    static std::string encodeInventory(const RotatedFileInventory& inventory);
    static std::optional<RotatedFileInventory> decodeInventory(const Bytes& bytes);

private:
    explicit SecurityAuditLogger(Environment environment);

    // Start-up.
    void setupAuditDirectory();
    void initializeAuditSigningKey();
    void loadPreviousHash();
    void loadChainTip();
    void startLogRotationTimer();
    void scheduleRotationCheck();

    // Writing (audit queue).
    void writeAuditEntry(const SecurityAuditEvent& event);
    std::string generateEntrySignature(const std::string& entry, std::optional<std::int64_t> sequence) const;
    void savePreviousHash();
    void saveChainTip(std::int64_t sequence, const std::string& lastEntryHash);
    SecurityAuditEvent makeEvent(SecurityAuditEvent::EventType type, SecurityAuditEvent::Severity severity,
                                 std::string userId, const Details& details) const;

    // Rotation and inventory (audit queue).
    void rotateIfNeeded();
    void rotateLogFile();
    void compressLogFile(const std::filesystem::path& file);
    void cleanOldLogs();
    void saveRotatedInventory(std::vector<RotatedFileRecord> records);
    void registerRotatedFile(const std::filesystem::path& file);
    void unregisterRotatedFiles(const std::vector<std::string>& names);

    // Verification and reading (audit queue).
    AuditIntegrityReport verifyOnQueue(std::optional<std::filesystem::path> file, std::optional<bool> enforceTip);
    std::vector<AuditIntegrityReport> fullReportOnQueue();
    AuditIntegrityReport inventoryReportOnQueue();
    std::vector<SecurityAuditEvent> readOnQueue(Date from, Date to);
    std::shared_ptr<const AuditEventIndex> indexOnQueue(Date from, Date to);
    // An audit file as read, not yet inflated: its bytes, or why they could not be read.
    struct StoredAuditFile {
        std::filesystem::path path;
        Bytes bytes;
        std::exception_ptr failure;
    };
    // The audit files' bytes, in listing order; throws for a reversed range or an unlistable folder.
    std::vector<StoredAuditFile> readStoredFilesOnQueue(Date from, Date to);
    static Task<AuditEventPages> pageOnHelpers(std::weak_ptr<SecurityAuditLogger> weak, SerialQueue& queue,
                                               Executor& helpers, Date from, Date to, std::size_t firstPageSize);
    std::filesystem::path jsonExportOnQueue(Date from, Date to, AuditExportOptions options);
    std::filesystem::path csvExportOnQueue(Date from, Date to);
    // The audit files (".log" and ".gz") of the audit folder, in listing order.
    std::vector<std::filesystem::path> listAuditFiles() const;
    // The text of an audit file, a compressed one inflated; throws on failure.
    std::string readAuditFileText(const std::filesystem::path& file) const;
    // The text of an audit file's bytes, inflated when its name ends in ".gz" (a compressed text
    // that is not UTF-8 gives nothing); throws on failure.
    static Bytes auditFileText(const std::filesystem::path& file, Bytes bytes);
    Task<std::filesystem::path> runExport(std::string source, std::string format,
                                          std::function<std::filesystem::path(SecurityAuditLogger&)> work);

    Date now() const;
    // The day in a log file's name, made with the first name asked for.
    const DayStamp& dayStamp() const;

    Environment environment_;
    Logger logger_{"SecurityAudit"};
    mutable std::once_flag dayStampMade_;
    mutable std::unique_ptr<DayStamp> dayStamp_;
    std::optional<SymmetricKey> auditSigningKey_;
    bool isEphemeralKey_ = false;
    bool chainTipUnreadable_ = false;
    // Touched on the audit queue only (the key and the flags above too, once made).
    std::string previousEntryHash_;
    std::int64_t entrySequence_ = 0;
    Mutex timerMutex_;
    TimerHandle rotationTimer_ GUARDED_BY(timerMutex_);
};

} // namespace velmora
