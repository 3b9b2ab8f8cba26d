/*
 * Reads audit files back and checks them against the hash chain, the entry signatures and the
 * chain tip kept in the keyring. The public calls run their work through the audit queue, so no
 * entry is appended and no file rotated while a check is under way; the methods ending in OnQueue
 * expect to be there already. A file's text is split into lines, each line into its fields, and
 * every problem becomes a finding in the report rather than an exception. Recomputation goes
 * through the same hash and signature functions the writer uses, so both sides must keep one
 * format.
 */
#include "app/security/audit/SecurityAuditLogger.hpp"

#include "app/security/audit/AuditError.hpp"
#include "app/security/audit/SecurityAuditText.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/RawDeflate.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <algorithm>
#include <charconv>

namespace velmora {

namespace {

// Audit files stay near 10 MiB; these caps only stop a runaway file.
constexpr std::uint64_t maxVerifiedFileBytes = 256ull * 1024 * 1024;

// The search resumes at the cut, and the text shrinks with each pass, so the loop ends.
void removeAll(std::string& text, std::string_view marker) {
    for (auto position = text.find(marker); position != std::string::npos; position = text.find(marker, position)) {
        text.erase(position, marker.size());
    }
}

// Accepts the whole signed 64-bit range and nothing around the digits: "SEQ:42" gives 42, "+7"
// gives 7, while "-", "12x" and an empty text give nothing. The sign is taken off by hand because
// from_chars does not read one into an unsigned value.
std::optional<std::int64_t> parseSequence(std::string text) {
    removeAll(text, "SEQ:");
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (negative) {
        // The negative side reaches one further than the positive, so a magnitude of INT64_MAX + 1
        // is still valid here and becomes INT64_MIN.
        if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

} // namespace

// Copies each line into its own string, so the result does not depend on the lifetime of the text.
std::vector<std::string> SecurityAuditLogger::auditLines(const std::string& text) {
    const auto views = AuditEventIndex::lines(text);
    return {views.begin(), views.end()};
}

std::string SecurityAuditLogger::readAuditFileText(const std::filesystem::path& file) const {
    const Bytes text = auditFileText(file, Files::readFile(file, maxVerifiedFileBytes));
    return std::string(text.begin(), text.end());
}

// Only ".gz" files are unpacked and checked for UTF-8; others come back unchanged. The size cap is
// applied again to the unpacked data, since a small archive can expand far beyond its own size.
// Text that is not UTF-8 yields empty bytes, while a failed decompression throws.
Bytes SecurityAuditLogger::auditFileText(const std::filesystem::path& file, Bytes bytes) {
    if (file.extension() != ".gz") return bytes;
    auto plain = RawDeflate::decompress(bytes, maxVerifiedFileBytes);
    if (!plain) throw AuditError::exportFailed("Failed to decompress " + file.filename().string());
    const std::string_view text(reinterpret_cast<const char*>(plain->data()), plain->size());
    return Text::isValidUtf8(text) ? std::move(*plain) : Bytes();
}

// The dates are only checked for order here; every listed file is read whatever the range. A file
// that cannot be read keeps its place in the result with its exception stored.
std::vector<SecurityAuditLogger::StoredAuditFile> SecurityAuditLogger::readStoredFilesOnQueue(Date from, Date to) {
    if (from > to) throw AuditError::invalidDateRange();
    std::vector<StoredAuditFile> files;
    for (const auto& path : listAuditFiles()) {
        StoredAuditFile stored{path, {}, nullptr};
        try {
            stored.bytes = Files::readFile(path, maxVerifiedFileBytes);
        } catch (const std::exception&) {
            // Thrown where the file's turn comes, so the first failure in listing order is the one reported.
            stored.failure = std::current_exception();
        }
        files.push_back(std::move(stored));
    }
    return files;
}

// Returns files in directory order, which is unspecified, so callers that need an order must sort.
// Throws when the folder cannot be read.
std::vector<std::filesystem::path> SecurityAuditLogger::listAuditFiles() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(environment_.auditLogDirectory)) {
        const auto& path = entry.path();
        if (path.filename().string().starts_with(".")) continue;
        if (path.extension() == ".log" || path.extension() == ".gz") files.push_back(path);
    }
    return files;
}

AuditIntegrityReport SecurityAuditLogger::verifyAuditLogIntegrity(std::optional<std::filesystem::path> file,
                                                                  std::optional<bool> enforceTip) {
    return environment_.auditQueue.sync([&] { return verifyOnQueue(file, enforceTip); });
}

std::vector<AuditIntegrityReport> SecurityAuditLogger::generateFullIntegrityReport() {
    return environment_.auditQueue.sync([this] { return fullReportOnQueue(); });
}

AuditIntegrityReport SecurityAuditLogger::verifyOnQueue(std::optional<std::filesystem::path> file,
                                                        std::optional<bool> enforceTip) {
    const auto current = currentLogFile();
    const auto target = file.value_or(current);
    // An explicit enforceTip wins. Otherwise the tip is checked just for the current day file,
    // because it describes the newest entry and an older file would not end there. The paths are
    // compared as text, without resolving links.
    const bool checkTip = enforceTip.value_or(!file || target.lexically_normal() == current.lexically_normal());

    AuditIntegrityReport report;
    report.logFile = target.filename().string();
    report.verificationDate = now();
    if (!auditSigningKey_) {
        report.addFinding("No signing key available");
        return report;
    }
    const SymmetricKey& key = *auditSigningKey_;

    std::string text;
    try {
        text = readAuditFileText(target);
    } catch (const std::exception& error) {
        report.addFinding(std::string("Failed to read log file: ") + error.what());
        return report;
    }

    std::string previousHash;
    std::optional<std::int64_t> lastSequence;
    bool signedSeen = false;
    std::int64_t findings = 0;
    const auto find = [&](std::string finding) {
        report.addFinding(std::move(finding));
        ++findings;
    };

    const auto lines = AuditEventIndex::lines(text);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = lines[index];
        const std::string number = std::to_string(index + 1);
        // The last marker is the real one, since the entry itself may contain "|HASH:" in a
        // detail. "|PREVHASH:" does not match, as its bar is followed by a different letter.
        const auto marker = line.rfind("|HASH:");
        std::vector<std::string> fields;
        if (marker != std::string_view::npos) {
            fields.emplace_back(line.substr(0, marker));
            std::string_view rest = line.substr(marker + 1);
            for (auto bar = rest.find('|'); ; bar = rest.find('|')) {
                fields.emplace_back(rest.substr(0, bar));
                if (bar == std::string_view::npos) break;
                rest.remove_prefix(bar + 1);
            }
        }
        // Four fields are enough: the sequence is optional. A malformed line leaves previousHash
        // alone, so the next line is compared with the last well-formed one.
        if (marker == std::string_view::npos || fields.size() < 4) {
            find("Invalid format at line " + number);
            continue;
        }
        const std::string& entry = fields[0];
        std::string hash = fields[1];
        removeAll(hash, "HASH:");
        std::string signature = fields[2];
        removeAll(signature, "SIG:");
        std::string claimedPrevious = fields[3];
        removeAll(claimedPrevious, "PREVHASH:");
        const std::optional<std::int64_t> sequence =
            fields.size() >= 5 ? parseSequence(fields[4]) : std::optional<std::int64_t>();

        // Unsigned entries are tolerated as legacy only before the first verified signature. They
        // still count as findings and so lower validEntries.
        if (signature == "UNSIGNED" || signature == "INVALID") {
            if (signedSeen) {
                find("Signed-to-unsigned downgrade at line " + number);
            } else {
                ++report.legacyUnverifiableEntries;
                find("Legacy unverifiable entry (no signing key at write time) at line " + number);
            }
        } else if (hash != computeEntryHash(entry, &key) && hash != computeEntryHash(entry, nullptr)) {
            // The writer uses a keyed hash when it has a key and a plain one otherwise, so either
            // is accepted. When neither fits, the chain and signature checks are skipped for this
            // line.
            find("Entry hash mismatch at line " + number);
        } else {
            // A file's first line points at the last entry of an earlier file, which is not at
            // hand, so the link is checked from the second line on.
            if (index > 0 && claimedPrevious != previousHash) find("Hash chain broken at line " + number);
            // The signature is checked over the previous hash the line claims, so a broken link
            // and a bad signature are reported separately. The second form covers entries signed
            // without a sequence.
            if (signature == expectedEntrySignature(entry, claimedPrevious, sequence, key) ||
                signature == expectedEntrySignature(entry, claimedPrevious, std::nullopt, key)) {
                signedSeen = true;
            } else {
                find("Signature verification failed at line " + number);
            }
        }
        // The hash as written is carried on even after a mismatch, so one altered entry does not
        // make every later line fail.
        previousHash = hash;
        if (sequence) lastSequence = sequence;
    }

    report.totalEntries = static_cast<std::int64_t>(lines.size());
    // One line can yield two findings, hence the floor: two lines with three findings would give
    // -1 and are reported as 0.
    report.validEntries = std::max<std::int64_t>(0, report.totalEntries - findings);

    // A memory-only key is made at random during start-up, so it cannot vouch for a tip stored by
    // an earlier run.
    if (!checkTip || isEphemeralKey_) return report;
    if (const auto tip = authenticatedChainTip(key)) {
        if (report.totalEntries == 0) {
            report.addFinding("Keychain tip present (seq=" + std::to_string(tip->sequence) +
                              ") but log is empty — whole-file deletion or truncation");
        } else if (!(lastSequence == tip->sequence && previousHash == tip->lastEntryHash)) {
            // Sequence and hash must both match. If the tip says 120 and the log ends at 118, the
            // last entries are gone; a log without any sequence shows "none".
            report.addFinding("Keychain tip mismatch (expected seq=" + std::to_string(tip->sequence) +
                              ", observed seq=" + (lastSequence ? std::to_string(*lastSequence) : "none") +
                              ") — truncation or splice");
        }
        return report;
    }
    std::optional<AuditChainTip> stored;
    try {
        // With no authenticated tip, the raw one is read to tell an invalid MAC from a tip that is
        // absent.
        stored = readChainTip();
    } catch (const std::exception&) {
        // Judged below as a missing tip; the log says why it is missing.
        logger_.error("The audit chain tip could not be read: {}", {pub(currentExceptionTypeName())});
    }
    if (stored && tipMAC(stored->sequence, stored->lastEntryHash, key) != stored->tipMAC) {
        report.addFinding("Keychain audit tip MAC invalid — tip tamper or key mismatch");
    } else if (report.totalEntries > 0 && signedSeen && lastSequence) {
        // A missing tip is suspicious only once a signature has verified and a sequence was seen;
        // an empty or purely legacy log may have none.
        report.addFinding("Keychain audit tip missing while SEQ-tagged entries exist — tip deletion");
    }
    return report;
}

std::vector<AuditIntegrityReport> SecurityAuditLogger::fullReportOnQueue() {
    struct Dated {
        std::filesystem::path path;
        std::filesystem::file_time_type modified;
    };
    std::vector<Dated> files;
    try {
        for (const auto& path : listAuditFiles()) {
            std::error_code error;
            auto modified = std::filesystem::last_write_time(path, error);
            // An unreadable time sorts as the oldest, so such a file is not mistaken for the
            // newest while another has a time.
            files.push_back({path, error ? std::filesystem::file_time_type::min() : modified});
        }
    } catch (const std::exception& error) {
        logger_.error("Failed to generate integrity report: {}", {pub(error.what())});
        return {};
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const Dated& lhs, const Dated& rhs) { return lhs.modified < rhs.modified; });
    std::vector<AuditIntegrityReport> reports;
    for (std::size_t index = 0; index < files.size(); ++index) {
        // The tip is enforced on the most recently modified file alone. Passing false for the
        // others overrides the default in verifyOnQueue.
        reports.push_back(verifyOnQueue(files[index].path, index + 1 == files.size()));
    }
    reports.push_back(inventoryReportOnQueue());
    return reports;
}

} // namespace velmora
