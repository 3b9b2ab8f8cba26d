/*
 * Keeps a signed list of rotated log files and their content hashes in the keychain, and checks
 * the files on disk against it. Registering and unregistering read and verify the stored list,
 * edit its records, then sort, sign and store it again. The check produces findings for files that
 * are missing, unreadable or changed, and separately reports a stored list that is not accepted.
 * Without a persistent signing key nothing is stored or compared.
 */
#include "app/security/audit/SecurityAuditLogger.hpp"

#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/security/audit/SecurityAuditText.hpp"
#include "platform/crypto/HmacSha256.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/JSONReading.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace velmora {

namespace {

// Rotated files are a little over 10 MiB; anything far larger is not ours.
constexpr std::uint64_t maxRotatedFileBytes = 64ull * 1024 * 1024;

// Names compare character by character, so "log-10" comes before "log-2". The order only has to be
// the same at signing and at checking.
void sortByName(std::vector<SecurityAuditLogger::RotatedFileRecord>& records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& lhs, const auto& rhs) { return lhs.fileName < rhs.fileName; });
}

// The SHA-256 of a file's bytes as lower-case hex, or nothing when it cannot be read.
std::optional<std::string> contentSHA256(const std::filesystem::path& file) {
    try {
        return lowerHex(Sha256::hash(Files::readFile(file, maxRotatedFileBytes)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::string SecurityAuditLogger::inventoryMAC(std::vector<RotatedFileRecord> files, const SymmetricKey& key) {
    sortByName(files);
    std::string text;
    for (std::size_t index = 0; index < files.size(); ++index) {
        if (index > 0) text += "|";
        text += files[index].fileName + ":" + files[index].contentSHA256;
    }
    return Base64::encode(HmacSha256::authenticationCode(auditText::bytes(text), key));
}

// The MAC is stored beside the records and covers their names and hashes, not this JSON text.
std::string SecurityAuditLogger::encodeInventory(const RotatedFileInventory& inventory) {
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const auto& record : inventory.files) {
        nlohmann::ordered_json item;
        item["fileName"] = record.fileName;
        item["contentSHA256"] = record.contentSHA256;
        files.push_back(std::move(item));
    }
    nlohmann::ordered_json object;
    object["files"] = std::move(files);
    object["inventoryMAC"] = inventory.inventoryMAC;
    return FoundationJSONWriter().write(object);
}

std::optional<SecurityAuditLogger::RotatedFileInventory> SecurityAuditLogger::decodeInventory(const Bytes& bytes) {
    const auto parsed = JSONReading::parseIfValid(bytes);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto& value = *parsed;
    const auto files = value.find("files");
    const auto mac = value.find("inventoryMAC");
    if (files == value.end() || mac == value.end() || !files->is_array() || !mac->is_string()) return std::nullopt;
    RotatedFileInventory inventory;
    inventory.inventoryMAC = mac->get<std::string>();
    for (const auto& item : *files) {
        // One malformed record rejects the whole list. Skipping it would leave a set of records
        // other than the one that was signed.
        if (!item.is_object()) return std::nullopt;
        const auto name = item.find("fileName");
        const auto digest = item.find("contentSHA256");
        if (name == item.end() || digest == item.end() || !name->is_string() || !digest->is_string()) {
            return std::nullopt;
        }
        inventory.files.push_back({name->get<std::string>(), digest->get<std::string>()});
    }
    return inventory;
}

// Has three outcomes: the verified list, an empty result when it is absent, malformed or wrongly
// signed, and an exception when the keychain read fails. Callers that write must keep the
// exception apart from the empty result.
std::optional<SecurityAuditLogger::RotatedFileInventory> SecurityAuditLogger::readRotatedInventory(
    const SymmetricKey& key) {
    const auto bytes = environment_.keychain.retrieveData(inventoryAccount, false, false,
                                                          KeychainImplementation::fileBased, true);
    if (!bytes) return std::nullopt;
    auto inventory = decodeInventory(*bytes);
    if (!inventory) return std::nullopt;
    if (inventoryMAC(inventory->files, key) != inventory->inventoryMAC) {
        logger_.error("Rotated audit inventory MAC mismatch — refusing to trust inventory");
        return std::nullopt;
    }
    return inventory;
}

void SecurityAuditLogger::saveRotatedInventory(std::vector<RotatedFileRecord> records) {
    if (isEphemeralKey_ || !auditSigningKey_) return;
    // The stored order is sorted too, so the same records give the same stored text.
    sortByName(records);
    RotatedFileInventory inventory{records, inventoryMAC(records, *auditSigningKey_)};
    const std::string text = encodeInventory(inventory);
    try {
        environment_.keychain.storeData(Bytes(text.begin(), text.end()), inventoryAccount,
                                        KeychainWriteMode::addOrUpdate, KeychainImplementation::fileBased);
    } catch (const std::exception& error) {
        logger_.error("Failed to persist rotated audit inventory: {}", {pub(error.what())});
    }
}

void SecurityAuditLogger::registerRotatedFile(const std::filesystem::path& file) {
    if (isEphemeralKey_ || !auditSigningKey_) return;
    // The hash is taken from the file as it is now, under its present name. The file must be
    // complete and already renamed, as a later change to either shows up as a finding.
    const auto digest = contentSHA256(file);
    // A file that cannot be read is not recorded, and the stored list stays as it was.
    if (!digest) return;
    std::optional<RotatedFileInventory> inventory;
    try {
        inventory = readRotatedInventory(*auditSigningKey_);
    } catch (const std::exception& error) {
        logger_.error("Rotated audit inventory could not be read — not rewriting it (CLIP-917): {}",
                      {pub(error.what())});
        // Going on with an empty list would overwrite the records of the files rotated earlier.
        return;
    }
    std::vector<RotatedFileRecord> records = inventory ? inventory->files : std::vector<RotatedFileRecord>{};
    const std::string name = file.filename().string();
    // Replaces an earlier record of the same name. With two records for one name, at least one of
    // two differing hashes would be reported as a mismatch.
    std::erase_if(records, [&](const RotatedFileRecord& record) { return record.fileName == name; });
    records.push_back({name, *digest});
    saveRotatedInventory(std::move(records));
}

// Has to accompany the deletion of a rotated file: a name still on the list without its file is
// reported as missing.
void SecurityAuditLogger::unregisterRotatedFiles(const std::vector<std::string>& names) {
    if (names.empty() || isEphemeralKey_ || !auditSigningKey_) return;
    std::optional<RotatedFileInventory> inventory;
    try {
        inventory = readRotatedInventory(*auditSigningKey_);
    } catch (const std::exception& error) {
        logger_.error("Rotated audit inventory could not be read — not removing files from it: {}", {pub(error.what())});
        return;
    }
    // With no accepted list there is nothing to remove, and nothing is written.
    if (!inventory) return;
    auto records = inventory->files;
    std::erase_if(records, [&](const RotatedFileRecord& record) {
        return std::find(names.begin(), names.end(), record.fileName) != names.end();
    });
    // Removing the last record stores a signed empty list; the keychain item itself is not
    // deleted.
    saveRotatedInventory(std::move(records));
}

// Waits for the audit queue, so it must not be called from work already running there. Such work
// uses inventoryReportOnQueue.
AuditIntegrityReport SecurityAuditLogger::verifyRotatedInventory() {
    return environment_.auditQueue.sync([this] { return inventoryReportOnQueue(); });
}

AuditIntegrityReport SecurityAuditLogger::inventoryReportOnQueue() {
    AuditIntegrityReport report;
    report.logFile = "Rotated-file inventory";
    report.verificationDate = now();
    // Without a persistent key there is no list to compare with, so the report goes back without
    // findings.
    if (isEphemeralKey_ || !auditSigningKey_) return report;
    std::optional<RotatedFileInventory> inventory;
    try {
        inventory = readRotatedInventory(*auditSigningKey_);
    } catch (const std::exception& error) {
        // Reported below as a missing inventory; the log says why it is missing.
        logger_.error("Rotated audit inventory could not be read: {}", {pub(error.what())});
    }
    if (inventory) {
        for (const auto& record : inventory->files) {
            const auto file = environment_.auditLogDirectory / record.fileName;
            std::error_code error;
            // symlink_status looks at the entry itself, so a link whose target is gone counts as
            // present and goes on to the hash step. The error_code keeps a failed lookup from
            // throwing.
            if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
                report.addFinding("Rotated audit file missing: " + record.fileName +
                                  " — older rotation deleted while tip intact");
                continue;
            }
            // Hashes the whole file again, so the time this takes on the audit queue grows with
            // the number and size of the listed files.
            const auto digest = contentSHA256(file);
            if (!digest) {
                report.addFinding("Rotated audit file unreadable: " + record.fileName);
                continue;
            }
            // Each record gives at most one finding, and the loop goes on so that one report
            // covers the whole list.
            if (*digest != record.contentSHA256) {
                report.addFinding("Rotated audit file hash mismatch: " + record.fileName + " — content rewritten");
            }
        }
        return report;
    }
    // The empty result above does not say why there is no list, so the raw item is read again. If
    // nothing is stored, no file has been recorded yet and the report is returned as it is.
    try {
        if (!environment_.keychain.retrieveData(inventoryAccount, false, false, KeychainImplementation::fileBased,
                                                true)) {
            return report;
        }
    } catch (const std::exception&) {
        return report;
    }
    // Reached when an item is stored but was not accepted, for example because it was signed with
    // another key. Bytes that do not decode end here as well.
    report.isValid = false;
    report.errors = {"Keychain rotated-inventory MAC invalid — inventory tamper or key mismatch"};
    return report;
}

} // namespace velmora
