/*
 * Builds an audit logger over a temporary folder, an in-memory keychain seam and a clock set by
 * the test, and reads what it leaves on disk independently of it. A test takes a logger from
 * makeLogger, logs, flushes the audit queue and then reads the day file as text, since lines may
 * still be queued before the flush. parseLine, the HMAC helpers and IndependentChain spell out the
 * line and tip formats without calling the logger, so tests can compare the two or plant their own
 * data. Folder and seam outlive a restart and carry files and keys over to the next logger.
 */
#pragma once

#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/security/audit/AuditError.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "platform/crypto/HmacSha256.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <mutex>
#include <sstream>

namespace velmora::testing {

inline constexpr const char* dataService = "com.velmora.encryption.data";

// Reads in binary so that hashes and signatures are checked over the exact bytes. A file that
// cannot be opened gives an empty string, so a missing log looks the same as an empty one.
inline std::string readText(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::stringstream buffer;
    buffer << stream.rdbuf();
    return buffer.str();
}

inline void writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << text;
}

// A final newline adds no empty element, while an empty line in the middle is kept, so joinLines
// restores a file that ended in a newline.
inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        // Without a further newline end is npos, and substr cuts the huge length this gives to the
        // rest of the text.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

inline std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

inline std::string hexOf(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (auto byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

// A view into the string, not a copy: the string must stay alive and unchanged while the span is
// used.
inline std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Raw DEFLATE inflation written against zlib directly, apart from the code under test.
inline std::optional<std::string> inflateRaw(const std::string& packed) {
    z_stream stream{};
    // Negative window bits tell zlib to expect bare DEFLATE with no header or checksum; 15 stands
    // for the largest window, 32 KiB.
    if (inflateInit2(&stream, -15) != Z_OK) return std::nullopt;
    std::string output;
    char buffer[65536];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        output.append(buffer, sizeof buffer - stream.avail_out);
        // Input used up with room left in the buffer means the stream stops before its end marker.
        // The status is still Z_OK then, which the check after the loop turns into nullopt.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) return std::nullopt;
    return output;
}

// An audit line parsed and checked by the test's own reading of the format.
struct ParsedLine {
    std::string entry;
    std::string hash;
    std::string signature;
    std::string previousHash;
    std::string sequence;
};

// Looks for the four markers in the order they are written. The first search runs from the right,
// so an entry that itself contains |HASH: is split at the last one; |PREVHASH: does not match, as
// no bar stands directly before its HASH. A missing marker passes npos on, so the later searches
// fail too.
inline std::optional<ParsedLine> parseLine(const std::string& line) {
    const auto hashAt = line.rfind("|HASH:");
    const auto sigAt = line.find("|SIG:", hashAt);
    const auto prevAt = line.find("|PREVHASH:", sigAt);
    const auto seqAt = line.find("|SEQ:", prevAt);
    if (hashAt == std::string::npos || sigAt == std::string::npos || prevAt == std::string::npos ||
        seqAt == std::string::npos) {
        return std::nullopt;
    }
    // The added numbers are marker lengths: 6 for |HASH:, 5 for |SIG: and |SEQ:, 10 for
    // |PREVHASH:. In x|HASH:ab|SIG:c the markers stand at 1 and 9, so the hash is substr(7, 2).
    return ParsedLine{line.substr(0, hashAt), line.substr(hashAt + 6, sigAt - hashAt - 6),
                      line.substr(sigAt + 5, prevAt - sigAt - 5), line.substr(prevAt + 10, seqAt - prevAt - 10),
                      line.substr(seqAt + 5)};
}

inline std::string hmacHex(const std::string& text, const Bytes& key) {
    return hexOf(HmacSha256::authenticationCode(bytesOf(text), key));
}
inline std::string hmacBase64(const std::string& text, const Bytes& key) {
    return Base64::encode(HmacSha256::authenticationCode(bytesOf(text), key));
}

// Lines of a valid chain made without the logger: for files a test needs
// before a logger exists, and for tips it plants.
class IndependentChain {
public:
    // To continue an existing file, pass the hash and sequence of its last line. The defaults
    // start a new chain, whose first line carries SEQ:1 and an empty PREVHASH.
    explicit IndependentChain(Bytes key, std::string previous = {}, std::int64_t sequence = 0)
        : key_(std::move(key)), previous_(std::move(previous)), sequence_(sequence) {}

    // Moves the chain on by one, so calls must follow file order. The hash covers the entry alone,
    // while the signature also covers the previous hash and the sequence; renumbering a line
    // therefore breaks its signature and not its hash.
    std::string line(const std::string& entry) {
        const std::string hash = hmacHex(entry, key_);
        ++sequence_;
        const std::string seq = std::to_string(sequence_);
        const std::string signature = hmacBase64(previous_ + "|" + entry + "|SEQ:" + seq, key_);
        std::string text = entry + "|HASH:" + hash + "|SIG:" + signature + "|PREVHASH:" + previous_ + "|SEQ:" + seq + "\n";
        previous_ = hash;
        return text;
    }
    // Describes the chain as it stands after the latest line and changes nothing. The MAC is taken
    // over the sequence, a bar and the last hash.
    std::string tipJSON() const {
        const std::string mac = hmacBase64(std::to_string(sequence_) + "|" + previous_, key_);
        return "{\"sequence\":" + std::to_string(sequence_) + ",\"lastEntryHash\":\"" + previous_ +
               "\",\"tipMAC\":\"" + mac + "\"}";
    }
    const std::string& previous() const { return previous_; }
    std::int64_t sequence() const { return sequence_; }

private:
    Bytes key_;
    std::string previous_;
    std::int64_t sequence_;
};

// An export authorisation that allows or refuses, recording who asked.
class FakeAuthorizer : public AuditExportAuthorizing {
public:
    Task<void> authorize(std::string source) override {
        {
            std::lock_guard guard(mutex_);
            // Noted before the refusal, so sources() also lists callers that were turned away.
            sources_.push_back(source);
        }
        if (refuse) throw AuditError::exportFailed("Audit export is disabled by admin policy.");
        co_return;
    }
    std::vector<std::string> sources() const {
        std::lock_guard guard(mutex_);
        return sources_;
    }
    bool refuse = false;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> sources_;
};

// Captures log lines of every category.
class LogLines {
public:
    LogLines() {
        Logger::setMinimumLevel(LogLevel::debug);
        // The sink keeps a pointer to this object, so the object must stay in place until its
        // destructor has put the earlier sink back.
        previous_ = Logger::setSink([this](LogLevel level, const std::string&, const std::string&,
                                           const std::string& message) {
            std::lock_guard guard(mutex_);
            lines_.push_back({level, message});
        });
    }
    // Takes the sink away before the members it writes to are destroyed. The level goes to info,
    // not to a saved earlier value.
    ~LogLines() {
        Logger::setSink(previous_);
        Logger::setMinimumLevel(LogLevel::info);
    }
    int count(LogLevel level, const std::string& fragment) const {
        std::lock_guard guard(mutex_);
        int found = 0;
        for (const auto& [lineLevel, message] : lines_) {
            if (lineLevel == level && message.find(fragment) != std::string::npos) ++found;
        }
        return found;
    }
    std::string all() const {
        std::lock_guard guard(mutex_);
        std::string text;
        for (const auto& line : lines_) text += line.second + "\n";
        return text;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<LogLevel, std::string>> lines_;
    Logger::Sink previous_;
};

// Id and session are new on each call, so two events with equal arguments still differ; keep the
// returned event to compare it later.
inline SecurityAuditEvent sampleEvent(Date timestamp, std::map<std::string, std::string> details = {{"k", "v"}},
                                      SecurityAuditEvent::EventType type = SecurityAuditEvent::EventType::dataAccess) {
    SecurityAuditEvent event;
    event.id = Uuid::random();
    event.timestamp = timestamp;
    event.type = type;
    event.severity = SecurityAuditEvent::Severity::info;
    event.userId = "tester";
    event.details = std::move(details);
    event.sessionId = Uuid::random().uuidString();
    event.ipAddress = "127.0.0.1";
    return event;
}

// 2025-03-01T12:00:00Z.
inline constexpr std::int64_t noonFirstOfMarch = 1'740'830'400;

class AuditLogTest : public ::testing::Test {
protected:
    AuditLogTest() { clock.setWallNow(std::chrono::system_clock::time_point(std::chrono::seconds(noonFirstOfMarch))); }

    std::shared_ptr<SecurityAuditLogger> makeLogger() {
        // Replaces the KeychainManager, so a logger that was given the former one must be gone
        // first, as restart sees to. The seam beneath stays, and with it the stored entries.
        keychain = std::make_unique<KeychainManager>(std::make_shared<KeychainSeamItems>(seam),
                                                     SecureEnclaveBackend::system(), false, std::nullopt, true,
                                                     [this] { return clock.wallNow(); });
        auto made = SecurityAuditLogger::create(
            {folder / "AuditLogs", folder / "Exports", *keychain, false, queue, main, clock, authorizer, "UTC"});
        // Its signing key and chain tip are read on the audit queue: done once what is queued is.
        made->flushPendingWrites();
        return made;
    }
    // Ends the current logger and starts another over the same folder and
    // keyring, as a new launch would.
    void restart() {
        logger->flushPendingWrites();
        logger.reset();
        logger = makeLogger();
    }

    std::filesystem::path auditDirectory() const { return folder / "AuditLogs"; }
    std::filesystem::path dayFile(const std::string& day = "2025-03-01") const {
        return auditDirectory() / ("audit_" + day + ".log");
    }
    // Asks the seam directly, around KeychainManager, so the test sees the stored bytes
    // themselves; nullopt means there is no item.
    std::optional<Bytes> stored(const std::string& account) {
        auto read = seam->read(KeychainQuery{dataService, account, KeychainHome::login, true});
        return read.item ? std::optional<Bytes>(read.item->data) : std::nullopt;
    }
    // Updates an item that exists and adds one that does not. A failed ASSERT leaves just this
    // helper: the calling test goes on, marked as failed.
    void putStored(const std::string& account, const std::string& text) {
        KeychainQuery query{dataService, account, KeychainHome::login, true};
        if (seam->read(query).item) {
            ASSERT_EQ(seam->update(query, Bytes(text.begin(), text.end())), KeychainStatus::success);
        } else {
            KeychainItem item;
            item.query = query;
            item.data = Bytes(text.begin(), text.end());
            ASSERT_EQ(seam->add(item), KeychainStatus::success);
        }
    }
    // value() throws when no key is stored, so call this once makeLogger has run.
    Bytes signingKey() { return stored(SecurityAuditLogger::signingKeyAccount).value(); }

    // The clock does not move between events, so they share one timestamp. The flush at the end
    // lets lines() see them at once.
    void log(int count, std::map<std::string, std::string> details = {{"k", "v"}}) {
        for (int index = 0; index < count; ++index) {
            logger->logSecurityEvent(sampleEvent(Date::fromTimePoint(clock.wallNow()), details));
        }
        logger->flushPendingWrites();
    }
    std::vector<std::string> lines(const std::string& day = "2025-03-01") { return splitLines(readText(dayFile(day))); }

    // Declaration order matters. Members are destroyed in reverse, so the logger goes first, then
    // its queue and keychain, and the folder last; main is built from clock, which has to stand
    // above it.
    TemporaryFolder folder;
    ManualClock clock;
    ManualExecutor main{clock};
    std::shared_ptr<MemoryKeychainSeam> seam = std::make_shared<MemoryKeychainSeam>();
    std::shared_ptr<FakeAuthorizer> authorizer = std::make_shared<FakeAuthorizer>();
    std::unique_ptr<KeychainManager> keychain;
    SerialQueue queue{"com.velmora.audit.test"};
    std::shared_ptr<SecurityAuditLogger> logger;
};

} // namespace velmora::testing
