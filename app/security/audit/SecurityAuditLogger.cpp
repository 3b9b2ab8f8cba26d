/*
 * Writes the tamper-evident audit log: each entry is one line holding the event, its hash, a
 * signature, the previous entry's hash and a sequence number. Callers only post events; a serial
 * queue does the writing, and it guards the signing key, the previous hash and the sequence, so
 * other threads read these through the queue as well. At start-up the previous hash is loaded
 * first, then the key and the chain tip as the queue's first work, before any entry. After each
 * append the chain state is advanced and stored, and the file is rotated if it has grown too
 * large. A repeating timer also checks for rotation when nothing is being logged.
 */
#include "app/security/audit/SecurityAuditLogger.hpp"

#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/security/audit/AuditError.hpp"
#include "app/security/audit/SecurityAuditText.hpp"
#include "platform/crypto/HmacSha256.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace velmora {

namespace {

// The line breaks a reader cuts audit files at, beyond the ones JSON always
// escapes: NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR. Written raw inside an
// entry they would split its line, so the entry carries them as escapes.
std::string escapeLineSeparators(std::string json) {
    std::string result;
    result.reserve(json.size());
    for (std::size_t index = 0; index < json.size(); ++index) {
        const auto byte = static_cast<unsigned char>(json[index]);
        // NEL is C2 85 in UTF-8, and the two separators are E2 80 A8 and E2 80 A9. Other
        // characters with the same lead byte, such as the ellipsis E2 80 A6, are copied unchanged,
        // and the length checks keep a sequence cut off at the end from being read past. In JSON
        // these characters can stand only inside strings, where the escape means the same.
        if (byte == 0xC2 && index + 1 < json.size() && static_cast<unsigned char>(json[index + 1]) == 0x85) {
            result += "\\u0085";
            index += 1;
        } else if (byte == 0xE2 && index + 2 < json.size() && static_cast<unsigned char>(json[index + 1]) == 0x80 &&
                   (static_cast<unsigned char>(json[index + 2]) == 0xA8 ||
                    static_cast<unsigned char>(json[index + 2]) == 0xA9)) {
            result += static_cast<unsigned char>(json[index + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            index += 2;
        } else {
            result.push_back(json[index]);
        }
    }
    return result;
}

// Text for the fallback entry: control characters escaped and bytes that are
// not UTF-8 replaced, so the entry stays on one line.
std::string oneLine(const std::string& text) {
    // The JSON writer knows how to escape; bytes it cannot take are replaced first.
    const auto replaced = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The dump is a quoted JSON string, so the first and last characters are dropped; the caller
    // adds its own quotes.
    return escapeLineSeparators(replaced.substr(1, replaced.size() - 2));
}

// Stands in when the JSON writer refuses an event, so the event is still logged and chained.
// Hashing and verification work on the text of the line, so an entry in this form is checked like
// any other.
std::string fallbackEntry(const SecurityAuditEvent& event) {
    std::string timestamp;
    try {
        // The date itself may be what the JSON writer refused, so a failure here must not lose the
        // entry.
        timestamp = event.timestamp.iso8601String();
    } catch (const std::invalid_argument&) {
        timestamp = "invalid date";
    }
    std::string details = "[";
    bool first = true;
    for (const auto& [key, value] : event.details) {
        if (!first) details += ", ";
        first = false;
        details += "\"" + oneLine(key) + "\": \"" + oneLine(value) + "\"";
    }
    // With no details the result is "[:]"; otherwise the list is simply closed.
    details += first ? ":]" : "]";
    return "[" + timestamp + "] [" + std::string(SecurityAuditEvent::rawValue(event.severity)) + "] [" +
           std::string(SecurityAuditEvent::rawValue(event.type)) + "] User:" + oneLine(event.userId) +
           " Details:" + details;
}

// Appends bytes to the file (created 0600 when missing) and flushes them to
// stable storage. Throws std::system_error.
void appendDurably(const std::filesystem::path& file, const std::string& bytes) {
    // O_APPEND puts each write at the current end of the file, and O_NOFOLLOW makes the open fail
    // if the name is a symbolic link. The mode applies only when the file is created.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + file.filename().string());
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take fewer bytes than asked, so the loop continues from where it stopped. A
        // signal before any byte was written is simply retried.
        const ssize_t result = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), "write " + file.filename().string());
        }
        written += static_cast<std::size_t>(result);
    }
    // Until this succeeds the entry may exist only in the page cache. The caller advances the
    // chain only after this function returns.
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "fsync " + file.filename().string());
    }
    ::close(fd); // an error while closing is ignored: the bytes are on disk
}

} // namespace

SecurityAuditLogger::SecurityAuditLogger(Environment environment) : environment_(std::move(environment)) {}

// The order matters: the folder must exist before the hash file is read, and the hash is set
// before any queue work can use it. The timer comes last and cannot move into the constructor,
// because weak_from_this needs an object already owned by a shared_ptr.
std::shared_ptr<SecurityAuditLogger> SecurityAuditLogger::create(Environment environment) {
    if (!environment.exportAuthorizer) throw std::invalid_argument("the audit log needs an export authoriser");
    std::shared_ptr<SecurityAuditLogger> logger(new SecurityAuditLogger(std::move(environment)));
    logger->setupAuditDirectory();
    logger->loadPreviousHash();
    // The signing key and the chain tip come from the keyring, another process that may be slow to
    // answer: they are read as the queue's first work, which every write and read of the log comes
    // after, so the caller (the launch, on the main thread) does not wait for the keyring.
    std::weak_ptr<SecurityAuditLogger> weak = logger;
    // Holding a weak pointer lets the logger be destroyed while this work is still waiting; it is
    // then skipped.
    logger->environment_.auditQueue.post([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->initializeAuditSigningKey();
        self->loadChainTip();
    });
    logger->startLogRotationTimer();
    return logger;
}

// Drops what it reads and swallows every failure, so it never decides which key is used;
// initializeAuditSigningKey does that. Without a signing key the tip is not read at all.
void SecurityAuditLogger::readKeyringEntriesAhead(KeychainManager& keychain) {
    try {
        if (!keychain.readPlaintextKey(signingKeyAccount, false, false).key) return;
        (void)keychain.retrieveData(tipAccount, false, false, KeychainImplementation::fileBased, true);
    } catch (...) {
        Logger("SecurityAudit").debug("The audit log's keyring entries were not read ahead ({}); it reads them itself",
                                      {pub(currentExceptionTypeName())});
    }
}

SecurityAuditLogger::~SecurityAuditLogger() {
    // The same lock is held when the timer is replaced in scheduleRotationCheck.
    MutexLock guard(timerMutex_);
    rotationTimer_.cancel();
}

Date SecurityAuditLogger::now() const { return Date::fromTimePoint(environment_.clock.wallNow()); }

const DayStamp& SecurityAuditLogger::dayStamp() const {
    // Callers and the queue can both get here first; call_once makes sure one formatter is built
    // and the others wait for it.
    std::call_once(dayStampMade_, [this] { dayStamp_ = std::make_unique<DayStamp>(environment_.timeZone); });
    return *dayStamp_;
}

std::string SecurityAuditLogger::currentLogFileName() const { return dayStamp().format(now()); }

// Worked out afresh on each call, so the first write after midnight in the configured time zone
// opens a new day file while the hash chain carries on across the two.
std::filesystem::path SecurityAuditLogger::currentLogFile() const {
    return environment_.auditLogDirectory / ("audit_" + currentLogFileName() + ".log");
}

// --- Start-up ---------------------------------------------------------------------------------

void SecurityAuditLogger::setupAuditDirectory() {
    try {
        Files::ensurePrivateDirectory(environment_.auditLogDirectory);
    } catch (const std::exception& error) {
        // Start-up goes on without the folder; later appends then fail and are logged one by one.
        logger_.error("Failed to create audit directory: {}", {pub(error.what())});
    }
}

// Ends with a key in place in each case: the stored one, a new one that was stored, or a
// memory-only one. isEphemeralKey_ records the last case, and verification then skips the tip
// check.
void SecurityAuditLogger::initializeAuditSigningKey() {
    KeychainManager& keychain = environment_.keychain;
    const bool hasGroup = environment_.keychainHasDataProtectionGroup;
    try {
        auto read = keychain.readPlaintextKey(signingKeyAccount, false, false);
        if (read.key) {
            keychain.settlePlaintextKey(*read.key, signingKeyAccount, false);
            auditSigningKey_.emplace(read.key->data);
            isEphemeralKey_ = false;
            if (!hasGroup) {
                logger_.notice("This build has no device-only keyring entries, so the audit signing key is read "
                               "from the keyring's login entries (CLIP-1173)");
            }
            return;
        }
        // Not finding a key proves nothing here, since one may sit in the entries that cannot be
        // reached. Storing a new one could leave two keys, and entries signed with the first would
        // not verify under the second.
        if (read.dataProtectionUnreachable) {
            logger_.error("The keyring's device-only entries are unreachable and its login entries hold no "
                          "audit signing key: signing with a memory-only key and writing nothing (CLIP-1173)");
            auditSigningKey_.emplace(SymmetricKey::random(256));
            isEphemeralKey_ = true;
            return;
        }
        auto key = SymmetricKey::random(256);
        const Bytes bytes = key.withUnsafeBytes([](auto span) { return Bytes(span.begin(), span.end()); });
        const auto home = hasGroup ? KeychainImplementation::dataProtection : KeychainImplementation::fileBased;
        // Stored before it is put to use: if this throws, the new key is dropped and the handler
        // below picks a memory-only one, so no entry is signed with a key wrongly taken for a
        // lasting one.
        keychain.storeData(bytes, signingKeyAccount, KeychainWriteMode::addOnly, home);
        auditSigningKey_.emplace(std::move(key));
        isEphemeralKey_ = false;
        logger_.info("Generated new audit signing key in the keyring's {} entries", {pub(keychainDisplayName(home))});
        if (!hasGroup) {
            logger_.notice("This build has no device-only keyring entries, so the audit signing key stays among the "
                           "keyring's login entries (CLIP-1173)");
        }
    } catch (const std::exception& error) {
        logger_.error("Failed to initialize audit signing key: {} — falling back to ephemeral; chain will not verify "
                      "across cold starts",
                      {pub(error.what())});
        // A temporary key still signs entries, which would otherwise be marked UNSIGNED.
        auditSigningKey_.emplace(SymmetricKey::random(256));
        isEphemeralKey_ = true;
    }
}

void SecurityAuditLogger::loadPreviousHash() {
    // Without the file (none written yet) or with one that cannot be used, the chain starts
    // from the tip, or afresh; only a file that is there and unusable is worth a message.
    std::optional<Bytes> bytes;
    try {
        // The cap is generous: a hash is 32 bytes written as 64 hex characters.
        bytes = Files::readFileIfPresent(environment_.auditLogDirectory / lastEntryHashFileName, 4096);
    } catch (const std::exception& error) {
        logger_.error("The audit log's last entry hash could not be read; the chain continues from its tip: {}",
                      {pub(error.what())});
        return;
    }
    if (!bytes) return;
    std::string text(bytes->begin(), bytes->end());
    if (!Text::isValidUtf8(text)) {
        logger_.error("The audit log's last entry hash is not text; the chain continues from its tip");
        return;
    }
    previousEntryHash_ = std::move(text);
}

void SecurityAuditLogger::startLogRotationTimer() { scheduleRotationCheck(); }

// Each timer fires once and sets up the next. It fires on the main loop, but the check is posted
// to the audit queue, so a rotation cannot run in the middle of a write. The weak pointers keep
// the timer from prolonging the logger's life.
void SecurityAuditLogger::scheduleRotationCheck() {
    std::weak_ptr<SecurityAuditLogger> weak = weak_from_this();
    MutexLock guard(timerMutex_);
    rotationTimer_ = environment_.main.postAfter(logRotationCheckInterval, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->environment_.auditQueue.post([weak] {
            if (auto logger = weak.lock()) logger->rotateIfNeeded();
        });
        self->scheduleRotationCheck();
    });
}

// --- Writing -------------------------------------------------------------------------------------

void SecurityAuditLogger::logSecurityEvent(const SecurityAuditEvent& event) {
    std::weak_ptr<SecurityAuditLogger> weak = weak_from_this();
    // The event is copied into the job, so the caller's object may go away at once. A failed write
    // is logged and not reported back to the caller.
    environment_.auditQueue.post([weak, event] {
        if (auto self = weak.lock()) self->writeAuditEntry(event);
    });
}

void SecurityAuditLogger::flushPendingWrites() {
    // The empty job runs after everything queued before it, so its return means those writes have
    // been attempted.
    environment_.auditQueue.sync([] {});
}

// Waits behind the key set-up that create queued, so the answer reflects the key actually in use.
// The call can therefore block for as long as the keyring takes.
bool SecurityAuditLogger::isEphemeralKey() const {
    return environment_.auditQueue.sync([this] { return isEphemeralKey_; });
}

bool SecurityAuditLogger::hasSigningKey() const {
    return environment_.auditQueue.sync([this] { return auditSigningKey_.has_value(); });
}

std::int64_t SecurityAuditLogger::entrySequence() {
    return environment_.auditQueue.sync([this] { return entrySequence_; });
}

std::string SecurityAuditLogger::previousEntryHash() {
    return environment_.auditQueue.sync([this] { return previousEntryHash_; });
}

std::string SecurityAuditLogger::createStructuredLogEntry(const SecurityAuditEvent& event) {
    try {
        return escapeLineSeparators(FoundationJSONWriter({.sortedKeys = true}).write(event.toJSON()));
    } catch (const std::exception&) {
        return fallbackEntry(event);
    }
}

// With a key this is an HMAC-SHA256, without one a plain SHA-256. Both give 64 hex characters, so
// the line does not show which was used and verification tries both.
std::string SecurityAuditLogger::computeEntryHash(const std::string& entry, const SymmetricKey* key) {
    if (key != nullptr) {
        const auto mac = HmacSha256::authenticationCode(auditText::bytes(entry), *key);
        return lowerHex(mac);
    }
    const auto digest = Sha256::hash(auditText::bytes(entry));
    return lowerHex(digest);
}

// Signs "previous|entry|SEQ:n": previous "ab", entry "{}" and sequence 3 give "ab|{}|SEQ:3", and
// without a sequence "ab|{}". Writer and verifier share this function, so a change to the message
// would make existing entries fail.
std::string SecurityAuditLogger::expectedEntrySignature(const std::string& logEntry, const std::string& prevHash,
                                                        std::optional<std::int64_t> sequence,
                                                        const SymmetricKey& key) {
    std::string message = prevHash + "|" + logEntry;
    if (sequence) message += "|SEQ:" + std::to_string(*sequence);
    const auto mac = HmacSha256::authenticationCode(auditText::bytes(message), key);
    return Base64::encode(mac);
}

// Reads previousEntryHash_ itself, so it must run before writeAuditEntry moves that on to the new
// entry.
std::string SecurityAuditLogger::generateEntrySignature(const std::string& entry,
                                                        std::optional<std::int64_t> sequence) const {
    if (!auditSigningKey_) {
        logger_.error("No signing key available for audit entry");
        // verifyOnQueue looks for this exact word.
        return "UNSIGNED";
    }
    return expectedEntrySignature(entry, previousEntryHash_, sequence, *auditSigningKey_);
}

// Runs on the audit queue only. Everything is computed from the current chain state first, and
// that state changes only after the append has succeeded.
void SecurityAuditLogger::writeAuditEntry(const SecurityAuditEvent& event) {
    const std::string entry = createStructuredLogEntry(event);
    const std::string previous = previousEntryHash_;
    const std::string hash = computeEntryHash(entry, auditSigningKey_ ? &*auditSigningKey_ : nullptr);
    const std::int64_t sequence = entrySequence_ + 1;
    const std::string signature = generateEntrySignature(entry, sequence);
    // verifyOnQueue splits the line by position, so the order of these fields is part of the file
    // format.
    const std::string line = entry + "|HASH:" + hash + "|SIG:" + signature + "|PREVHASH:" + previous +
                             "|SEQ:" + std::to_string(sequence) + "\n";
    try {
        appendDurably(currentLogFile(), line);
    } catch (const std::exception& error) {
        logger_.error("Failed to write audit entry: {}", {pub(error.what())});
        // Hash and sequence stay as they were: if entry 42 fails, the next event becomes 42 and
        // links to entry 41.
        return;
    }
    previousEntryHash_ = hash;
    entrySequence_ = sequence;
    savePreviousHash();
    saveChainTip(sequence, hash);
    logger_.info("[AUDIT] {}", {priv(entry)});
    // Comes after the chain state is saved, so the entry that crossed the limit stays in the
    // rotated file and the next file's first entry links back to it.
    rotateIfNeeded();
}

void SecurityAuditLogger::savePreviousHash() {
    // The keychain tip is the authenticated copy of this value, so a plain
    // rewrite serves; errors are ignored.
    const auto file = environment_.auditLogDirectory / lastEntryHashFileName;
    // O_TRUNC replaces the old value, as the file holds nothing but the latest hash.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    const ssize_t ignored = ::write(fd, previousEntryHash_.data(), previousEntryHash_.size());
    (void)ignored;
    ::close(fd);
}

} // namespace velmora
