/*
 * Checks that verifying an audit log names the exact damage done to it. The fixture writes five
 * signed entries and keeps their lines; tests change a copy, write it over the day file and
 * compare the findings word for word. The chain tip in the keyring keeps its value unless a test
 * replaces it, so damage that leaves the lines consistent among themselves still shows against the
 * tip. Tests that replace the stored tip restart the logger before verifying.
 */
#include "AuditTestSupport.hpp"

#include <atomic>
#include <thread>

namespace velmora::testing {
namespace {

std::vector<std::string> findingsOf(const AuditIntegrityReport& report) { return report.errors; }

class AuditVerificationTest : public AuditLogTest {
protected:
    void SetUp() override {
        logger = makeLogger();
        log(5);
        original = lines();
        ASSERT_EQ(original.size(), 5u);
    }
    // Verifies today's file after replacing its lines.
    AuditIntegrityReport verifyWith(const std::vector<std::string>& replaced) {
        // Only the file changes here: the stored tip still names sequence 5, which is what exposes
        // a file cut short.
        writeText(dayFile(), joinLines(replaced));
        return logger->verifyAuditLogIntegrity();
    }
    std::vector<std::string> original;
};

TEST_F(AuditVerificationTest, AnUntouchedLogIsValid) {
    const auto report = logger->verifyAuditLogIntegrity();
    EXPECT_TRUE(report.isValid);
    EXPECT_TRUE(report.errors.empty());
    EXPECT_EQ(report.logFile, "audit_2025-03-01.log");
    EXPECT_EQ(report.totalEntries, 5);
    EXPECT_EQ(report.validEntries, 5);
}

TEST_F(AuditVerificationTest, TamperingIsReportedWithItsFinding) {
    struct Case {
        const char* name;
        std::function<std::vector<std::string>(std::vector<std::string>)> tamper;
        std::vector<std::string> findings;
    };
    const auto editEntry = [](std::vector<std::string> l) {
        const auto at = l[1].find("\"tester\"");
        l[1].replace(at, 8, "\"mallory\"");
        return l;
    };
    const Case cases[] = {
        {"edited entry", editEntry, {"Entry hash mismatch at line 2"}},
        {"deleted middle line",
         [](auto l) {
             l.erase(l.begin() + 2);
             return l;
         },
         {"Hash chain broken at line 3"}},
        {"reordered lines",
         [](auto l) {
             // The order becomes 1, 3, 2, 4, 5. Each of the second, third and fourth lines now
             // follows a line other than the one its PREVHASH names; the fifth still follows the
             // fourth.
             std::swap(l[1], l[2]);
             return l;
         },
         {"Hash chain broken at line 2", "Hash chain broken at line 3", "Hash chain broken at line 4"}},
        {"truncated end",
         [](auto l) {
             // The four remaining lines form an intact chain, so nothing but the stored tip can
             // reveal the loss.
             l.pop_back();
             return l;
         },
         {"Keychain tip mismatch (expected seq=5, observed seq=4) — truncation or splice"}},
        {"emptied file", [](auto) { return std::vector<std::string>{}; },
         {"Keychain tip present (seq=5) but log is empty — whole-file deletion or truncation"}},
        {"changed sequence",
         [](auto l) {
             // The sequence is covered by the signature but not by the entry hash, so the
             // signature fails and the hash does not. As this is the last line, the tip comparison
             // sees 6 as well.
             l[4].replace(l[4].rfind("SEQ:5"), 5, "SEQ:6");
             return l;
         },
         {"Signature verification failed at line 5",
          "Keychain tip mismatch (expected seq=5, observed seq=6) — truncation or splice"}},
        {"line without fields", [](auto l) {
             // A line that cannot be parsed must not move the expected previous hash; otherwise
             // the genuine line after it would be reported as a broken chain too.
             l.insert(l.begin() + 1, "garbage|HASH:x|SIG:y");
             return l;
         },
         {"Invalid format at line 2"}},
        {"unsigned line after signed ones",
         [](auto l) {
             // Adding 5 steps over "|SIG:", and the replacement ends at the next bar, so the hash
             // and PREVHASH fields survive and only the downgrade is reported.
             const auto sig = l[3].find("|SIG:") + 5;
             l[3].replace(sig, l[3].find('|', sig) - sig, "UNSIGNED");
             return l;
         },
         {"Signed-to-unsigned downgrade at line 4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto report = verifyWith(c.tamper(original));
        EXPECT_FALSE(report.isValid);
        EXPECT_EQ(findingsOf(report), c.findings);
    }
}

TEST_F(AuditVerificationTest, ChainAndSignatureFindingsBothCount) {
    auto l = original;
    const auto prev = l[3].find("|PREVHASH:") + 10;
    l[3].replace(prev, 64, std::string(64, '0'));
    const auto report = verifyWith(l);
    EXPECT_EQ(findingsOf(report),
              (std::vector<std::string>{"Hash chain broken at line 4", "Signature verification failed at line 4"}));
    EXPECT_EQ(report.totalEntries, 5);
    EXPECT_EQ(report.validEntries, 3);
}

TEST_F(AuditVerificationTest, BlankLinesDoNotCountAndLegacyLinesAreCounted) {
    const Bytes key = signingKey();
    std::vector<std::string> l = {"legacy one|HASH:aa|SIG:UNSIGNED|PREVHASH:", "",
                                  "legacy two|HASH:bb|SIG:UNSIGNED|PREVHASH:aa", ""};
    // The signed chain goes on from the legacy lines' last hash.
    IndependentChain fresh(key, "bb");
    std::string line = fresh.line("{\"x\":1}");
    line.pop_back();
    l.push_back(line);
    writeText(dayFile(), joinLines(l));
    // The tip left by the fixture belongs to the five replaced entries, so the new chain's own tip
    // has to be stored before the restart reads it.
    putStored(SecurityAuditLogger::tipAccount, fresh.tipJSON());
    restart();
    const auto report = logger->verifyAuditLogIntegrity();
    EXPECT_EQ(findingsOf(report),
              (std::vector<std::string>{"Legacy unverifiable entry (no signing key at write time) at line 1",
                                        "Legacy unverifiable entry (no signing key at write time) at line 2"}));
    EXPECT_EQ(report.totalEntries, 3);
    EXPECT_EQ(report.legacyUnverifiableEntries, 2);
}

TEST_F(AuditVerificationTest, AReplacedTipIsDetected) {
    const Bytes key = signingKey();
    struct Case {
        const char* name;
        std::optional<std::string> tip;
        std::string finding;
    };
    const auto two = SecurityAuditLogger::AuditChainTip{2, parseLine(original[1])->hash, ""};
    // This tip carries a correct MAC for sequence 2, so only comparing it with the file can show
    // that it is old.
    const std::string replayed = "{\"sequence\":2,\"lastEntryHash\":\"" + two.lastEntryHash + "\",\"tipMAC\":\"" +
                                 hmacBase64("2|" + two.lastEntryHash, key) + "\"}";
    // The MAC is made over "9|x" rather than over the sequence and hash in the tip. The bad MAC is
    // then the sole finding, although sequence 9 does not match the file either.
    const std::string forged = "{\"sequence\":9,\"lastEntryHash\":\"" + two.lastEntryHash +
                               "\",\"tipMAC\":\"" + hmacBase64("9|x", key) + "\"}";
    const Case cases[] = {
        {"older authentic tip", replayed, "Keychain tip mismatch (expected seq=2, observed seq=5) — truncation or splice"},
        {"forged tip", forged, "Keychain audit tip MAC invalid — tip tamper or key mismatch"},
        {"deleted tip", std::nullopt, "Keychain audit tip missing while SEQ-tagged entries exist — tip deletion"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tip) {
            putStored(SecurityAuditLogger::tipAccount, *c.tip);
        } else {
            // Asserted because a failed removal would leave the forged tip of the previous case in
            // place.
            ASSERT_EQ(seam->remove(KeychainQuery{dataService, SecurityAuditLogger::tipAccount, KeychainHome::login, true}),
                      KeychainStatus::success);
        }
        // A new launch reads the keyring afresh.
        restart();
        const auto report = logger->verifyAuditLogIntegrity();
        EXPECT_EQ(findingsOf(report), std::vector<std::string>{c.finding});
        // A tip finding makes the report invalid without lowering the count of valid lines.
        EXPECT_EQ(report.validEntries, 5);
    }
}

TEST_F(AuditVerificationTest, OtherFilesAndMissingFilesAreReportedPlainly) {
    // An older file is verified without the tip rule unless asked.
    std::filesystem::copy_file(dayFile(), dayFile("2025-02-28"));
    auto l = original;
    l.pop_back();
    writeText(dayFile("2025-02-28"), joinLines(l));
    EXPECT_TRUE(logger->verifyAuditLogIntegrity(dayFile("2025-02-28")).isValid);
    EXPECT_FALSE(logger->verifyAuditLogIntegrity(dayFile("2025-02-28"), true).isValid);
    // Today's file named another way still gets the tip rule.
    writeText(dayFile(), joinLines(l));
    EXPECT_FALSE(logger->verifyAuditLogIntegrity(auditDirectory() / "." / dayFile().filename()).isValid);

    // Even with the tip rule requested, an unreadable file gives just the read error and no tip
    // finding beside it.
    const auto missing = logger->verifyAuditLogIntegrity(dayFile("2020-01-01"), true);
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_TRUE(missing.errors[0].starts_with("Failed to read log file: "));
    EXPECT_EQ(missing.totalEntries, 0);
}

TEST_F(AuditVerificationTest, VerifyingWhileEntriesAreWrittenNeverReportsTampering) {
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int index = 0; index < 150; ++index) logger->logSecurityEvent(sampleEvent(Date(0)));
        done = true;
    });
    int runs = 0;
    // At least five verifications run even if the writer finishes first.
    while (!done || runs < 5) {
        const auto report = logger->verifyAuditLogIntegrity();
        ASSERT_TRUE(report.isValid) << report.errors.at(0);
        ++runs;
    }
    writer.join();
    // The writer's calls return before their entries are on disk, so the queue is drained before
    // counting 5 + 150 = 155.
    logger->flushPendingWrites();
    EXPECT_TRUE(logger->verifyAuditLogIntegrity().isValid);
    EXPECT_EQ(logger->verifyAuditLogIntegrity().totalEntries, 155);
}

TEST_F(AuditVerificationTest, FullReportCoversEveryFileOldestFirstThenTheInventory) {
    std::filesystem::copy_file(dayFile(), dayFile("2025-02-28"));
    // Sets the copy's write time a day back, so that its name and its time agree on which file is
    // older.
    std::filesystem::last_write_time(dayFile("2025-02-28"),
                                     std::filesystem::last_write_time(dayFile()) - std::chrono::hours(24));
    writeText(auditDirectory() / "notes.txt", "not an audit file");
    const auto reports = logger->generateFullIntegrityReport();
    // Two day files and the inventory make three; notes.txt gets no report.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].logFile, "audit_2025-02-28.log");
    EXPECT_EQ(reports[1].logFile, "audit_2025-03-01.log");
    EXPECT_EQ(reports[2].logFile, "Rotated-file inventory");
    for (const auto& report : reports) EXPECT_TRUE(report.isValid) << report.logFile;
}

} // namespace
} // namespace velmora::testing
