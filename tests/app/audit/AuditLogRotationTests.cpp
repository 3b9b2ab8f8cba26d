/*
 * Follows a day file that outgrows its size limit: it is renamed with the clock's second,
 * compressed, and entered in an inventory kept in the keyring under a MAC, while the hash chain
 * runs on into a new day file. The tests either grow the file with properly chained lines or plant
 * plain filler and call the rotation check directly. They then compare the folder, the stored
 * inventory and the integrity reports, which must agree. Further tests cover the limit of ten
 * rotated files, several rotations in one second, damaged files and a key that is not kept.
 */
#include "AuditTestSupport.hpp"

#include "platform/crypto/Sha256.hpp"

namespace velmora::testing {
namespace {

// The name the day file gets when it rotates at the clock's starting second. Tests append .gz for
// the compressed file, the form that remains after rotation.
constexpr const char* rotatedNoon = "audit_2025-03-01_1740830400.log";

// Lets tests grow a day file quickly and write or read the keyring's inventory directly, without
// going through the logger.
class AuditRotationTest : public AuditLogTest {
protected:
    void SetUp() override { logger = makeLogger(); }

    // Fills today's file with valid lines, continuing the chain, until it
    // holds more than `size` bytes, and plants the matching tip.
    std::string fillDayFile(std::uint64_t size) {
        // Queued writes would still move the hash and the sequence number, so they must land
        // before the chain is continued from those two values.
        logger->flushPendingWrites();
        IndependentChain chain(signingKey(), logger->previousEntryHash(), logger->entrySequence());
        std::string text = std::filesystem::exists(dayFile()) ? readText(dayFile()) : std::string();
        // With 4,000 filler bytes in each line, at most 2,622 lines are needed to pass ten
        // mebibytes.
        const std::string filler(4000, 'f');
        // The comparison includes equality, so the text ends strictly above the size. The logger
        // rotates only above its limit, not at it.
        while (text.size() <= size) {
            text += chain.line(SecurityAuditLogger::createStructuredLogEntry(
                sampleEvent(Date::fromTimePoint(clock.wallNow()), {{"filler", filler}})));
        }
        writeText(dayFile(), text);
        // The stored tip has to name the last line just written, otherwise the restarted logger
        // would continue from an older hash and sequence number. The restart makes it drop the
        // values it holds in memory.
        putStored(SecurityAuditLogger::tipAccount, chain.tipJSON());
        restart();
        return text;
    }
    std::optional<SecurityAuditLogger::RotatedFileInventory> inventory() {
        const auto bytes = stored(SecurityAuditLogger::inventoryAccount);
        if (!bytes) return std::nullopt;
        return SecurityAuditLogger::decodeInventory(*bytes);
    }
    std::vector<std::string> inventoryNames() {
        std::vector<std::string> names;
        if (auto stored = inventory()) {
            for (const auto& record : stored->files) names.push_back(record.fileName);
        }
        return names;
    }
    // Writes an inventory with a valid MAC for the given name and digest pairs. The MAC covers the
    // joined text, for example "a:1|b:2" for two records, so the pairs must arrive in name order
    // and carry the digests of the bytes really on disk.
    void plantInventory(const std::vector<std::pair<std::string, std::string>>& records) {
        std::string joined;
        std::string files;
        for (const auto& [name, digest] : records) {
            joined += (joined.empty() ? "" : "|") + name + ":" + digest;
            files += std::string(files.empty() ? "" : ",") + "{\"fileName\":\"" + name + "\",\"contentSHA256\":\"" +
                     digest + "\"}";
        }
        putStored(SecurityAuditLogger::inventoryAccount,
                  "{\"files\":[" + files + "],\"inventoryMAC\":\"" + hmacBase64(joined, signingKey()) + "\"}");
    }
};

TEST_F(AuditRotationTest, ADayFileRotatesOnlyAboveTenMebibytes) {
    // Exactly 10,485,760 bytes still fit; the one byte more further down triggers the rotation.
    // The content is no valid log line, so size alone decides.
    writeText(dayFile(), std::string(SecurityAuditLogger::maxLogFileSize, 'x'));
    logger->checkLogRotation();
    EXPECT_TRUE(std::filesystem::exists(dayFile()));
    writeText(dayFile(), std::string(SecurityAuditLogger::maxLogFileSize + 1, 'x'));
    logger->checkLogRotation();
    EXPECT_FALSE(std::filesystem::exists(dayFile()));
    EXPECT_TRUE(std::filesystem::exists(auditDirectory() / (std::string(rotatedNoon) + ".gz")));
}

TEST_F(AuditRotationTest, RotatedFilesAreRawDeflateRegisteredAndTheChainGoesOn) {
    log(2);
    const std::string original = fillDayFile(SecurityAuditLogger::maxLogFileSize);
    // Both values are taken before the next write, because that write still goes into the old file
    // and moves the chain on by one.
    const auto lastHash = logger->previousEntryHash();
    const auto lastSequence = logger->entrySequence();
    log(1); // the write that pushes the file over the limit rotates it

    const auto packedFile = auditDirectory() / (std::string(rotatedNoon) + ".gz");
    ASSERT_TRUE(std::filesystem::exists(packedFile));
    EXPECT_FALSE(std::filesystem::exists(auditDirectory() / rotatedNoon));
    EXPECT_FALSE(std::filesystem::exists(dayFile()));
    const std::string packed = readText(packedFile);
    // Raw DEFLATE: no zlib header (0x78 ..) and no gzip magic.
    EXPECT_FALSE(static_cast<unsigned char>(packed[0]) == 0x1f && static_cast<unsigned char>(packed[1]) == 0x8b);
    EXPECT_NE(static_cast<unsigned char>(packed[0]), 0x78);
    const auto inflated = inflateRaw(packed);
    ASSERT_TRUE(inflated);
    const auto rotatedLines = splitLines(*inflated);
    // The last line in the rotated file is the one that pushed it over the limit. Recomputing its
    // hash shows that compression lost nothing at the end.
    EXPECT_EQ(parseLine(rotatedLines.back())->hash, hmacHex(parseLine(rotatedLines.back())->entry, signingKey()));
    // The earlier text is a prefix of the unpacked file: the new line was appended first and the
    // rotation came after.
    EXPECT_EQ(inflated->substr(0, original.size()), original);

    const auto stored = inventory();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->files.size(), 1u);
    EXPECT_EQ(stored->files[0].fileName, std::string(rotatedNoon) + ".gz");
    // The digest covers the compressed bytes as they lie on disk, so the inventory can be checked
    // without unpacking anything.
    EXPECT_EQ(stored->files[0].contentSHA256, hexOf(Sha256::hash(bytesOf(packed))));

    log(1);
    const auto next = parseLine(lines().at(0));
    // The write before the rotation took lastSequence + 1, so the first line of the new file
    // carries + 2. Numbers do not start again with a new file.
    EXPECT_EQ(next->sequence, std::to_string(lastSequence + 2));
    EXPECT_EQ(next->previousHash, parseLine(rotatedLines.back())->hash);
    // The stored link points to the line that caused the rotation, not to the last one fillDayFile
    // wrote.
    EXPECT_NE(lastHash, next->previousHash);
    for (const auto& report : logger->generateFullIntegrityReport()) {
        EXPECT_TRUE(report.isValid) << report.logFile << ": " << (report.errors.empty() ? "" : report.errors[0]);
    }
    // Reading covers the rotated file and today's alike.
    const auto events = logger->readAuditEvents(Date(0), Date::fromTimePoint(clock.wallNow()));
    // Every line of the rotated file counts as an event, plus the single one in today's file.
    EXPECT_EQ(events.size(), rotatedLines.size() + 1);
}

TEST_F(AuditRotationTest, CleanUpKeepsTheTenNewestRotatedFilesAndNothingElseIsTouched) {
    std::vector<std::pair<std::string, std::string>> planted;
    for (int index = 0; index < 10; ++index) {
        const std::string name = "audit_2025-02-" + std::string(index < 9 ? "0" : "") + std::to_string(index + 1) +
                                 "_" + std::to_string(1'738'000'000 + index) + ".log.gz";
        // The content is not compressed data at all; the inventory check compares digests only and
        // never unpacks these files.
        writeText(auditDirectory() / name, "old " + name);
        planted.push_back({name, hexOf(Sha256::hash(bytesOf("old " + name)))});
    }
    plantInventory(planted);
    // The day file named here is older than every rotated one, yet it must survive, as must the
    // other names that do not have the rotated form.
    const std::vector<std::string> keep = {"audit_2025-01-01.log", "last_entry_hash", "audit_export_1.json",
                                           "notes.txt"};
    for (const auto& name : keep) writeText(auditDirectory() / name, "keep");

    writeText(dayFile(), std::string(SecurityAuditLogger::maxLogFileSize + 1, 'x'));
    logger->checkLogRotation();

    // Ten planted files and the new one make eleven, so exactly the oldest goes.
    EXPECT_FALSE(std::filesystem::exists(auditDirectory() / planted[0].first));
    for (std::size_t index = 1; index < planted.size(); ++index) {
        EXPECT_TRUE(std::filesystem::exists(auditDirectory() / planted[index].first)) << planted[index].first;
    }
    for (const auto& name : keep) EXPECT_TRUE(std::filesystem::exists(auditDirectory() / name)) << name;
    const auto names = inventoryNames();
    EXPECT_EQ(names.size(), 10u);
    // The record must go together with its file, or the next inventory check would report the
    // deleted file as missing.
    EXPECT_EQ(std::count(names.begin(), names.end(), planted[0].first), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), std::string(rotatedNoon) + ".gz"), 1);
    EXPECT_TRUE(logger->verifyRotatedInventory().isValid);
}

TEST_F(AuditRotationTest, InventorySurvivesRestartsAndCatchesMissingOrRewrittenFiles) {
    writeText(dayFile(), std::string(SecurityAuditLogger::maxLogFileSize + 1, 'a'));
    logger->checkLogRotation();
    restart();
    // An hour adds 3,600 to the second in the name: 1740830400 becomes 1740834000.
    clock.advance(std::chrono::hours(1));
    writeText(dayFile(), std::string(SecurityAuditLogger::maxLogFileSize + 1, 'b'));
    logger->checkLogRotation();
    restart();
    const std::string first = std::string(rotatedNoon) + ".gz";
    const std::string second = "audit_2025-03-01_1740834000.log.gz";
    EXPECT_EQ(inventoryNames(), (std::vector<std::string>{first, second}));
    EXPECT_TRUE(logger->verifyRotatedInventory().isValid);

    // A rotated file cut short, and one deleted.
    const std::string packed = readText(auditDirectory() / first);
    // Half a compressed file fails in two ways: its digest no longer matches the inventory, and it
    // cannot be unpacked.
    writeText(auditDirectory() / first, packed.substr(0, packed.size() / 2));
    std::filesystem::remove(auditDirectory() / second);
    const auto report = logger->verifyRotatedInventory();
    EXPECT_EQ(report.errors,
              (std::vector<std::string>{"Rotated audit file hash mismatch: " + first + " — content rewritten",
                                        "Rotated audit file missing: " + second +
                                            " — older rotation deleted while tip intact"}));
    EXPECT_EQ(report.logFile, "Rotated-file inventory");
    const auto fileReport = logger->verifyAuditLogIntegrity(auditDirectory() / first);
    // Checking the single file turns the failure into an error in the report, whereas reading
    // events throws. Neither quietly skips the damaged file.
    EXPECT_EQ(fileReport.errors,
              std::vector<std::string>{"Failed to read log file: Audit export failed: Failed to decompress " + first});
    try {
        logger->readAuditEvents(Date(0), Date::fromTimePoint(clock.wallNow()));
        FAIL() << "the damaged file was read";
    } catch (const AuditError& error) {
        EXPECT_EQ(error, AuditError::exportFailed("Failed to decompress " + first));
    }

    // An inventory edited in the keyring is no longer trusted at all.
    auto edited = *stored(SecurityAuditLogger::inventoryAccount);
    // Flipping one bit in the middle of the stored bytes is enough to spoil the MAC.
    edited[edited.size() / 2] ^= 1;
    putStored(SecurityAuditLogger::inventoryAccount, std::string(edited.begin(), edited.end()));
    restart();
    // One file is still damaged and the other still gone, but neither is listed: once the MAC
    // fails, the records are no longer compared with the folder.
    EXPECT_EQ(logger->verifyRotatedInventory().errors,
              std::vector<std::string>{"Keychain rotated-inventory MAC invalid — inventory tamper or key mismatch"});
}

TEST_F(AuditRotationTest, RotationsWithinOneSecondEachGetANameOfTheirOwn) {
    // The clock stands still: every rotation below falls in the same second.
    LogLines logs;
    log(1);
    fillDayFile(SecurityAuditLogger::maxLogFileSize);
    log(1);
    const auto first = auditDirectory() / (std::string(rotatedNoon) + ".gz");
    ASSERT_TRUE(std::filesystem::exists(first));
    const std::string firstPacked = readText(first);
    fillDayFile(SecurityAuditLogger::maxLogFileSize);
    // The plain name is taken, so this rotation gets _1. The unsuffixed name counts as the first
    // of its second.
    log(1);
    const std::string secondName = "audit_2025-03-01_1740830400_1.log.gz";
    EXPECT_TRUE(std::filesystem::exists(auditDirectory() / secondName));
    EXPECT_EQ(readText(first), firstPacked) << "the first rotated file is left as it was";
    EXPECT_EQ(logs.count(LogLevel::error, "Failed to rotate audit log"), 0) << logs.all();
    log(2);
    EXPECT_EQ(lines().size(), 2U) << "today's file starts afresh instead of growing";
    // Name order puts the plain name first because "." sorts before "_".
    EXPECT_EQ(inventoryNames(), (std::vector<std::string>{std::string(rotatedNoon) + ".gz", secondName}));
    for (const auto& report : logger->generateFullIntegrityReport()) {
        EXPECT_TRUE(report.isValid) << report.logFile << ": " << (report.errors.empty() ? "" : report.errors[0]);
    }
    // A rotated file left uncompressed holds its name too.
    writeText(auditDirectory() / "audit_2025-03-01_1740830400_2.log", "left uncompressed");
    writeText(dayFile(), std::string(SecurityAuditLogger::maxLogFileSize + 1, 'c'));
    // Number 2 is held by the uncompressed file, so the rotation moves on to 3 instead of
    // overwriting it.
    logger->checkLogRotation();
    EXPECT_EQ(readText(auditDirectory() / "audit_2025-03-01_1740830400_2.log"), "left uncompressed");
    EXPECT_TRUE(std::filesystem::exists(auditDirectory() / "audit_2025-03-01_1740830400_3.log.gz"));
}

TEST_F(AuditRotationTest, CleanUpOrdersRotationsOfOneSecondByTheirNumber) {
    // The first rotation of this second and ten after it; the clean-up after one more keeps
    // the ten newest: numbers 2 to 11, compared as numbers (10 after 9), not as text.
    std::vector<std::pair<std::string, std::string>> planted;
    // Number 0 stands for the name without a suffix, so eleven files are planted and the next
    // rotation becomes number 11.
    for (int number = 0; number <= 10; ++number) {
        const std::string name =
            "audit_2025-03-01_1740830400" + (number == 0 ? std::string() : "_" + std::to_string(number)) + ".log.gz";
        writeText(auditDirectory() / name, "old " + name);
        planted.push_back({name, hexOf(Sha256::hash(bytesOf("old " + name)))});
    }
    // Sorting a copy keeps planted in order of number, so that its index still equals the
    // rotation's number in the checks below. By name, _10 comes before _2.
    auto byName = planted; // the inventory's MAC runs over its records in name order
    std::sort(byName.begin(), byName.end());
    plantInventory(byName);
    // Names that only look rotated are no rotated files and stay.
    const std::vector<std::string> others = {"audit_2025-03-01_1740830400_0.log.gz", "audit_2025-03-01_17408_x.log.gz",
                                             "audit_2025-03-01_1740830400_.log.gz"};
    for (const auto& name : others) writeText(auditDirectory() / name, "keep");

    writeText(dayFile(), std::string(SecurityAuditLogger::maxLogFileSize + 1, 'x'));
    logger->checkLogRotation();

    ASSERT_TRUE(std::filesystem::exists(auditDirectory() / "audit_2025-03-01_1740830400_11.log.gz"));
    // Twelve rotated files less the ten to keep leaves two to delete: the plain name and _1.
    for (int number = 0; number <= 1; ++number) {
        EXPECT_FALSE(std::filesystem::exists(auditDirectory() / planted[static_cast<std::size_t>(number)].first))
            << planted[static_cast<std::size_t>(number)].first;
    }
    for (std::size_t number = 2; number < planted.size(); ++number) {
        EXPECT_TRUE(std::filesystem::exists(auditDirectory() / planted[number].first)) << planted[number].first;
    }
    for (const auto& name : others) EXPECT_TRUE(std::filesystem::exists(auditDirectory() / name)) << name;
    const auto names = inventoryNames();
    EXPECT_EQ(names.size(), 10U);
    EXPECT_EQ(std::count(names.begin(), names.end(), planted[0].first), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), planted[1].first), 0);
    EXPECT_TRUE(logger->verifyRotatedInventory().isValid);
}

TEST_F(AuditRotationTest, AnEphemeralKeyLeavesTheInventoryAlone) {
    // The old logger goes first, so that the single failing read is met by the new one while it
    // fetches its key.
    logger.reset();
    seam->failNext(MemoryKeychainSeam::Operation::read, KeychainStatus::notAvailable, 1);
    logger = makeLogger();
    // Without this check the test could pass for the wrong reason, with a logger that had loaded
    // its usual key.
    ASSERT_TRUE(logger->isEphemeralKey());
    writeText(dayFile(), std::string(SecurityAuditLogger::maxLogFileSize + 1, 'a'));
    logger->checkLogRotation();
    // A MAC made with a key that the next start does not have could never be checked again, so
    // nothing is stored. The report stays valid in that state.
    EXPECT_FALSE(stored(SecurityAuditLogger::inventoryAccount));
    const auto report = logger->verifyRotatedInventory();
    EXPECT_TRUE(report.isValid);
}

} // namespace
} // namespace velmora::testing
