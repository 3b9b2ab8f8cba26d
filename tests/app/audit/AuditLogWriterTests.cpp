/*
 * Exercises the writing side of the audit log: the line format, the hash chain, the signing key
 * and the tip kept in the keyring. Tests write entries through a logger, then recompute hashes and
 * signatures with separate helpers instead of trusting the logger's own verification alone. Many
 * of them drop the logger and make another over the same folder and stored items, since the chain
 * has to survive a launch, including one where the keyring is slow, fails or was read ahead.
 * Clocks and queues are driven by the tests, so day changes, timers and queued writes happen when
 * a test asks for them.
 */
#include "AuditTestSupport.hpp"

#include "platform/foundation/Files.hpp"

#include <nlohmann/json.hpp>

#include <future>
#include <regex>
#include <thread>

namespace velmora::testing {
namespace {

TEST_F(AuditLogTest, WrittenLinesVerifyWithAnIndependentReader) {
    logger = makeLogger();
    log(1, {{"note", "a|b \"quoted\""}});
    log(2);
    const Bytes key = signingKey();
    ASSERT_EQ(key.size(), 32u);

    const std::string text = readText(dayFile());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const auto all = splitLines(text);
    ASSERT_EQ(all.size(), 3u);
    // A 32-byte MAC gives 64 hex digits for the hash and, in base64, 43 characters and one "=" for
    // the signature. PREVHASH may be empty because the first line has no predecessor, and SEQ
    // starts at 1 without leading zeros.
    const std::regex shape(R"(^\{.*\}\|HASH:[0-9a-f]{64}\|SIG:[A-Za-z0-9+/]{43}=\|PREVHASH:([0-9a-f]{64})?\|SEQ:[1-9][0-9]*$)");
    std::string previous;
    for (std::size_t index = 0; index < all.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(std::regex_match(all[index], shape));
        const auto line = parseLine(all[index]);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->hash, hmacHex(line->entry, key));
        EXPECT_EQ(line->previousHash, previous);
        EXPECT_EQ(line->sequence, std::to_string(index + 1));
        // The hash covers the entry alone, while the signature also binds the previous hash and
        // the sequence, so a line cannot be moved or renumbered unnoticed. For the first line the
        // signed text starts with the bar, as the previous hash is empty.
        EXPECT_EQ(line->signature, hmacBase64(previous + "|" + line->entry + "|SEQ:" + line->sequence, key));
        EXPECT_TRUE(SecurityAuditEvent::fromJSON(nlohmann::json::parse(line->entry)));
        previous = line->hash;
    }
    // The bar inside a value is written as it is.
    EXPECT_NE(all[0].find(R"("note":"a|b \"quoted\"")"), std::string::npos);
    // The tip and the last-hash file name the last line.
    const auto tip = SecurityAuditLogger::decodeChainTip(*stored(SecurityAuditLogger::tipAccount));
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->sequence, 3);
    EXPECT_EQ(tip->lastEntryHash, previous);
    EXPECT_EQ(tip->tipMAC, hmacBase64("3|" + previous, key));
    EXPECT_EQ(readText(auditDirectory() / "last_entry_hash"), previous);
    // The mask keeps the nine read, write and execute bits, so this demands full access for the
    // owner and none for group or others.
    EXPECT_EQ(std::filesystem::status(auditDirectory()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST_F(AuditLogTest, ChainRunsAcrossDayFilesAndLaunches) {
    logger = makeLogger();
    log(2);
    clock.advance(std::chrono::hours(13)); // 2025-03-02 01:00 UTC
    log(1);
    restart();
    // The new logger must recover the last used number, 3, so that the next entry becomes 4
    // instead of starting again at 1.
    EXPECT_EQ(logger->entrySequence(), 3);
    log(1);
    const auto first = lines("2025-03-01");
    const auto second = lines("2025-03-02");
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    // A new day file does not start a new chain: its first line names the hash of the last line of
    // the day before.
    EXPECT_EQ(parseLine(second[0])->previousHash, parseLine(first[1])->hash);
    EXPECT_EQ(parseLine(second[0])->sequence, "3");
    EXPECT_EQ(parseLine(second[1])->previousHash, parseLine(second[0])->hash);
    EXPECT_EQ(parseLine(second[1])->sequence, "4");
    for (const auto& report : logger->generateFullIntegrityReport()) {
        EXPECT_TRUE(report.isValid) << report.logFile << ": " << (report.errors.empty() ? "" : report.errors[0]);
    }
}

TEST_F(AuditLogTest, LineBreaksInsideValuesStayInsideTheLine) {
    logger = makeLogger();
    // Readers may take any of these characters for a line end. One written raw could split the
    // entry in two and make its parts fail verification, yet reading the event back must return
    // the value unchanged.
    log(1, {{"text", "one\ntwo\u2028three\u2029four\u0085five\rsix"}});
    log(1);
    EXPECT_EQ(lines().size(), 2u);
    const auto report = logger->verifyAuditLogIntegrity();
    EXPECT_TRUE(report.isValid) << (report.errors.empty() ? "" : report.errors[0]);
    const auto events = logger->readAuditEvents(Date(0), Date::fromTimeIntervalSince1970(noonFirstOfMarch));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].details.at("text"), "one\ntwo\u2028three\u2029four\u0085five\rsix");
}

TEST_F(AuditLogTest, TextThatIsNotUTF8StillGivesOneVerifiableLine) {
    logger = makeLogger();
    // The byte 0xff cannot occur in UTF-8, so this value does not fit into JSON as it is. The
    // entry is expected in a bracketed text form instead, still on one line despite the line break
    // in the value.
    log(1, {{"bad", std::string("x\xff\ny")}});
    const auto all = lines();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].starts_with("[2025-03-01T12:00:00Z] [info] [dataAccess] User:tester Details:"));
    EXPECT_TRUE(logger->verifyAuditLogIntegrity().isValid);
}

TEST_F(AuditLogTest, AFailedWriteLeavesTheChainWhereItWas) {
    logger = makeLogger();
    log(1);
    const auto firstHash = parseLine(lines()[0])->hash;
    // Moves to the next day so that the blocked file is a new one and the first entry stays
    // readable.
    clock.advance(std::chrono::hours(24));
    std::filesystem::create_directory(dayFile("2025-03-02")); // the day file cannot be opened
    LogLines logs;
    log(1);
    EXPECT_EQ(logs.count(LogLevel::error, "Failed to write audit entry: "), 1);
    std::filesystem::remove(dayFile("2025-03-02"));
    log(1);
    const auto line = parseLine(lines("2025-03-02").at(0));
    // The failed entry used up no number and left no hash behind: the next one that succeeds is 2
    // and follows entry 1, so the file shows no gap.
    EXPECT_EQ(line->sequence, "2");
    EXPECT_EQ(line->previousHash, firstHash);
}

TEST_F(AuditLogTest, CallersNeverWaitAndFlushWaitsForEveryQueuedEntry) {
    logger = makeLogger();
    // Hold the audit queue: writes queue up behind it while callers go on.
    std::promise<void> release;
    auto released = release.get_future().share();
    // The posted task blocks the queue until the promise is fulfilled. If logging waited for its
    // write, the loop below would never end, as the release comes after it.
    queue.post([released] { released.wait(); });
    for (int index = 0; index < 20; ++index) logger->logSecurityEvent(sampleEvent(Date(0)));
    // All twenty calls have returned by now, yet nothing has been written.
    EXPECT_FALSE(std::filesystem::exists(dayFile()));
    release.set_value();
    logger->flushPendingWrites();
    EXPECT_EQ(lines().size(), 20u);
}

// A keyring that holds every call until it is let go, as a keyring daemon that is slow to answer.
class HeldKeychainSeam final : public KeychainSeam {
public:
    HeldKeychainSeam(std::shared_ptr<MemoryKeychainSeam> items, std::shared_future<void> answer)
        : items_(std::move(items)), answer_(std::move(answer)) {}
    KeychainStatus add(const KeychainItem& item) override {
        answer_.wait();
        return items_->add(item);
    }
    KeychainStatus update(const KeychainQuery& query, const Bytes& data) override {
        answer_.wait();
        return items_->update(query, data);
    }
    KeychainReadResult read(const KeychainQuery& query) override {
        answer_.wait();
        return items_->read(query);
    }
    KeychainReadResult attributes(const KeychainQuery& query) override {
        answer_.wait();
        return items_->attributes(query);
    }
    KeychainStatus remove(const KeychainQuery& query) override {
        answer_.wait();
        return items_->remove(query);
    }

private:
    std::shared_ptr<MemoryKeychainSeam> items_;
    // Every call waits on the same shared future. Once it is fulfilled it stays ready, so later
    // calls pass straight through to the items.
    std::shared_future<void> answer_;
};

// The launch makes the log on the main thread: making it does not wait for the keyring, and what
// is logged before the keyring answers is written once it has, on the chain the stored key and
// tip continue.
TEST_F(AuditLogTest, MakingTheLogWaitsForNoKeyringAndEarlyEntriesContinueTheStoredChain) {
    logger = makeLogger();
    log(2);
    const Bytes key = signingKey();
    logger->flushPendingWrites();
    // The old logger is let go before the keychain it was made over is replaced.
    logger.reset();

    std::promise<void> answer;
    // Let go however the test ends, before the making below is waited for.
    struct Release {
        std::promise<void>& answer;
        bool released = false;
        void operator()() {
            // Fulfilling a promise twice throws, and a throw out of the destructor would end the
            // program. The flag lets the test release early and the destructor run afterwards
            // without effect.
            if (!released) answer.set_value();
            released = true;
        }
        ~Release() { (*this)(); }
    };
    keychain = std::make_unique<KeychainManager>(
        std::make_shared<KeychainSeamItems>(std::make_shared<HeldKeychainSeam>(seam, answer.get_future().share())),
        SecureEnclaveBackend::system(), false, std::nullopt, true, [this] { return clock.wallNow(); });
    // Making the log on another thread lets the test report a blocked call after a time limit
    // instead of hanging with it.
    auto making = std::async(std::launch::async, [this] {
        return SecurityAuditLogger::create(
            {folder / "AuditLogs", folder / "Exports", *keychain, false, queue, main, clock, authorizer, "UTC"});
    });
    // Declared after the future on purpose. Locals are destroyed in reverse order, and the
    // destructor of a future from std::async waits for its task; if the assertion below fails, the
    // keyring must be released first or that wait would not end.
    Release release{answer};
    ASSERT_EQ(making.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "making the log waited for the keyring";
    logger = making.get();
    logger->logSecurityEvent(sampleEvent(Date::fromTimePoint(clock.wallNow())));
    release();
    // Has to come after the release, because the early entry is written only once the keyring has
    // answered.
    logger->flushPendingWrites();

    EXPECT_FALSE(logger->isEphemeralKey());
    EXPECT_EQ(signingKey(), key);
    const auto all = lines();
    ASSERT_EQ(all.size(), 3u);
    const auto line = parseLine(all[2]);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->sequence, "3");
    EXPECT_EQ(line->previousHash, parseLine(all[1])->hash);
    EXPECT_EQ(line->hash, hmacHex(line->entry, key));
    for (const auto& report : logger->generateFullIntegrityReport()) {
        EXPECT_TRUE(report.isValid) << report.logFile << ": " << (report.errors.empty() ? "" : report.errors[0]);
    }
}

TEST_F(AuditLogTest, KeychainFailuresGiveAMemoryOnlyKeyAndEntriesStillFlow) {
    logger = makeLogger();
    log(1);
    const auto lastHash = parseLine(lines()[0])->hash;
    const auto tipBefore = stored(SecurityAuditLogger::tipAccount);
    logger.reset();

    LogLines logs;
    // One failed read is enough: it hits the signing key, and the logger goes on with a key held
    // only in memory.
    seam->failNext(MemoryKeychainSeam::Operation::read, KeychainStatus::notAvailable, 1);
    logger = makeLogger();
    EXPECT_TRUE(logger->isEphemeralKey());
    EXPECT_EQ(logs.count(LogLevel::error, "Failed to initialize audit signing key: "), 1);
    EXPECT_EQ(logs.count(LogLevel::error, "falling back to ephemeral; chain will not verify across cold starts"), 1);
    log(1);
    const auto line = parseLine(lines().at(1));
    // The number starts again at 1 while the previous hash carries on, so the second line of the
    // file holds SEQ:1 and the hash of the first line.
    EXPECT_EQ(line->sequence, "1");
    EXPECT_EQ(line->previousHash, lastHash);
    EXPECT_NE(line->signature, "UNSIGNED");
    // The stored tip must stay untouched: one signed with the memory-only key could not be checked
    // with the stored key at a later launch.
    EXPECT_EQ(stored(SecurityAuditLogger::tipAccount), tipBefore);
}

TEST_F(AuditLogTest, AnUnreadableTipAtLaunchSuspendsTipUpdates) {
    logger = makeLogger();
    log(2);
    const auto tipBefore = stored(SecurityAuditLogger::tipAccount);
    logger.reset();
    // The key read succeeds, the tip read that follows fails.
    keychain = std::make_unique<KeychainManager>(std::make_shared<KeychainSeamItems>(seam),
                                                 SecureEnclaveBackend::system(), false, std::nullopt, true);
    LogLines logs;
    // Puts the signing key into the new keychain's cache, so that the single failure set up next
    // falls on the tip. Without this line the key read would fail and the test would take the
    // memory-only path instead.
    keychain->readPlaintextKey(SecurityAuditLogger::signingKeyAccount, false, false); // cached from now on
    seam->failNext(MemoryKeychainSeam::Operation::read, KeychainStatus::interactionNotAllowed, 1);
    logger = SecurityAuditLogger::create({folder / "AuditLogs", folder / "Exports", *keychain, false, queue, main,
                                          clock, authorizer, "UTC"});
    logger->flushPendingWrites();
    EXPECT_EQ(logs.count(LogLevel::error, "Audit chain tip could not be read — tip updates suspended for this session so "
                                          "the stored high-water mark is not lowered (CLIP-917): "),
              1);
    log(1);
    // With the tip unknown the count restarts, so the third line carries 1. Saving that would
    // lower the stored value from 2, which is why the tip has to remain as it was.
    EXPECT_EQ(parseLine(lines().at(2))->sequence, "1");
    EXPECT_EQ(logs.count(LogLevel::error, "Audit chain tip not saved: the stored tip could not be read at launch, and "
                                          "overwriting it could lower the high-water mark (CLIP-917)"),
              1);
    EXPECT_EQ(stored(SecurityAuditLogger::tipAccount), tipBefore);
}

// The launch reads the signing key and the tip ahead on another thread: the log made afterwards
// over the same keychain asks the keyring nothing more and goes on with the same chain; a read
// ahead that fails leaves the log to read both itself, as if nothing had been read.
TEST_F(AuditLogTest, KeyringEntriesReadAheadAreTheOnesTheLogFindsAtLaunch) {
    struct Case {
        const char* name;
        int failedReadsAhead;
        int readsByTheLog;
    };
    // After a good read ahead the log needs no read of its own. After a failed one it makes two,
    // one for the key and one for the tip.
    for (const Case& c : {Case{"read ahead", 0, 0}, Case{"the read ahead fails", 1, 2}}) {
        SCOPED_TRACE(c.name);
        logger = makeLogger();
        log(2);
        // Taken from the logger rather than written as a number, because the second round
        // continues the chain of the first.
        const std::int64_t sequence = logger->entrySequence();
        const Bytes key = signingKey();
        logger->flushPendingWrites();
        logger.reset();
        keychain = std::make_unique<KeychainManager>(std::make_shared<KeychainSeamItems>(seam),
                                                     SecureEnclaveBackend::system(), false, std::nullopt, true);
        if (c.failedReadsAhead > 0) {
            seam->failNext(MemoryKeychainSeam::Operation::read, KeychainStatus::interactionNotAllowed,
                           c.failedReadsAhead);
        }
        SecurityAuditLogger::readKeyringEntriesAhead(*keychain);
        // Counted after the read ahead, so that the difference below holds only what the log
        // itself asks for.
        const int readsBefore = seam->callCount(MemoryKeychainSeam::Operation::read);
        LogLines logs;
        logger = SecurityAuditLogger::create({folder / "AuditLogs", folder / "Exports", *keychain, false, queue, main,
                                              clock, authorizer, "UTC"});
        logger->flushPendingWrites();
        EXPECT_EQ(seam->callCount(MemoryKeychainSeam::Operation::read) - readsBefore, c.readsByTheLog);
        EXPECT_FALSE(logger->isEphemeralKey());
        EXPECT_EQ(logs.count(LogLevel::error, ""), 0);
        EXPECT_EQ(logger->entrySequence(), sequence);
        log(1);
        EXPECT_EQ(logger->entrySequence(), sequence + 1);
        EXPECT_EQ(signingKey(), key);
        const auto tip = SecurityAuditLogger::decodeChainTip(*stored(SecurityAuditLogger::tipAccount));
        ASSERT_TRUE(tip);
        EXPECT_EQ(tip->sequence, sequence + 1);
        logger->flushPendingWrites();
        // Assigning a new logger builds it before the old one is destroyed; the reset keeps two
        // from being alive at the start of the next round.
        logger.reset();
    }
}

// No last-hash file yet is an ordinary start; one that is there and cannot be used is said,
// and the chain goes on from the tip the keyring holds.
TEST_F(AuditLogTest, AMissingLastHashFileIsQuietAndAnUnusableOneIsReported) {
    {
        LogLines logs;
        logger = makeLogger();
        log(2);
        EXPECT_EQ(logs.count(LogLevel::error, ""), 0) << logs.all();
    }
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> place;
        const char* reported;
    };
    const Case cases[] = {
        {"a folder in its place", [](const auto& file) { std::filesystem::create_directory(file); },
         "The audit log's last entry hash could not be read; the chain continues from its tip: "},
        {"larger than a hash can be",
         [](const auto& file) { Files::atomicWrite(file, std::string(4097, 'a')); },
         "The audit log's last entry hash could not be read; the chain continues from its tip: "},
        {"not text", [](const auto& file) { Files::atomicWrite(file, std::string("\xff\xfe\x80")); },
         "The audit log's last entry hash is not text; the chain continues from its tip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logger->flushPendingWrites();
        // The old logger has finished its writes and is gone before the file is replaced, so it
        // cannot overwrite what the case puts there.
        logger.reset();
        const auto lastHash = auditDirectory() / SecurityAuditLogger::lastEntryHashFileName;
        // Removes a file and a folder alike, since the entry may be either.
        std::filesystem::remove_all(lastHash);
        c.place(lastHash);
        const std::string before = parseLine(lines().back())->hash;
        LogLines logs;
        logger = makeLogger();
        EXPECT_EQ(logs.count(LogLevel::error, c.reported), 1) << logs.all();
        // Out of the way of the next entry's own write of it.
        std::filesystem::remove_all(lastHash);
        log(1);
        // The file gave no usable hash, so the link to the last written line shows that the chain
        // was resumed from the tip.
        EXPECT_EQ(parseLine(lines().back())->previousHash, before);
    }
}

TEST_F(AuditLogTest, NoKeyOrSecretReachesTheFileOrTheLog) {
    LogLines logs;
    logger = makeLogger();
    log(3);
    const Bytes key = signingKey();
    // Gathers the day file and the captured diagnostics, which are searched for the key in both
    // hex and base64.
    const std::string everything = readText(dayFile()) + logs.all();
    EXPECT_EQ(everything.find(hexOf(key)), std::string::npos);
    EXPECT_EQ(everything.find(Base64::encode(key)), std::string::npos);
    // The entry itself reaches the diagnostics log only redacted.
    EXPECT_EQ(logs.count(LogLevel::info, "[AUDIT] <private>"), 3);
}

TEST_F(AuditLogTest, FetchingAfterTheLoggerIsGoneFails) {
    logger = makeLogger();
    // The fetch is created while the logger lives but awaited only after it is gone. It must not
    // keep the logger alive, and it has to end with an error instead of touching a destroyed
    // object.
    auto fetch = logger->fetchAuditEvents(Date(0), Date(1));
    logger.reset();
    try {
        syncWait(std::move(fetch));
        FAIL() << "no error";
    } catch (const AuditError& error) {
        EXPECT_EQ(error, AuditError::exportFailed("Logger deallocated"));
    }
}

TEST_F(AuditLogTest, TheHourlyTimerChecksRotationUntilTheLoggerIsGone) {
    logger = makeLogger();
    log(1);
    // One byte over the limit makes the file due for rotation, but nothing happens until the timer
    // fires.
    std::filesystem::resize_file(dayFile(), SecurityAuditLogger::maxLogFileSize + 1);
    main.advance(std::chrono::seconds(3599));
    // Drains the queue so that a check started too early would have moved the file by now; 3599
    // seconds is one short of the hour.
    logger->flushPendingWrites();
    EXPECT_TRUE(std::filesystem::exists(dayFile()));
    main.advance(std::chrono::seconds(1));
    logger->flushPendingWrites();
    EXPECT_FALSE(std::filesystem::exists(dayFile()));
    logger.reset();
    // Two hours is long enough for a timer that is still armed to fire. None may be pending
    // afterwards, so the check does not arm itself again without its logger.
    main.advance(std::chrono::hours(2));
    EXPECT_EQ(main.pendingCount(), 0u);
}

} // namespace
} // namespace velmora::testing

namespace velmora::testing {
namespace {

TEST_F(AuditLogTest, TheSigningKeyGoesToTheDataProtectionHomeWhenTheFrontHasOne) {
    struct Case {
        const char* name;
        bool unreachable;
        bool ephemeral;
        const char* message;
    };
    const Case cases[] = {
        {"reachable", false, false, "Generated new audit signing key in the keyring's device-only entries"},
        {"unreachable", true, true,
         "The keyring's device-only entries are unreachable and its login entries hold no audit signing "
         "key: signing with a memory-only key and writing nothing (CLIP-1173)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own items, so the key generated in the reachable case cannot be found
        // by the unreachable one.
        auto items = std::make_shared<MemoryKeychainSeam>();
        KeychainManager front(std::make_shared<KeychainSeamItems>(items), SecureEnclaveBackend::system(), false,
                              std::string("com.velmora.app"), true);
        if (c.unreachable) items->failNext(MemoryKeychainSeam::Operation::read, KeychainStatus::missingEntitlement, 1);
        LogLines logs;
        auto withGroup = SecurityAuditLogger::create(
            {folder / c.name, folder / "Exports", front, true, queue, main, clock, authorizer, "UTC"});
        EXPECT_EQ(withGroup->isEphemeralKey(), c.ephemeral);
        EXPECT_EQ(logs.count(c.unreachable ? LogLevel::error : LogLevel::info, c.message), 1);
        // Reads the items directly, past the front, to see whether a key was really stored: one in
        // the reachable case, none when the logger fell back to memory.
        const auto key = items->read(KeychainQuery{"com.velmora.encryption.data-protection",
                                                   SecurityAuditLogger::signingKeyAccount, KeychainHome::dataProtection,
                                                   true});
        EXPECT_EQ(key.item.has_value(), !c.unreachable);
        // The queue outlives this round, so its work is finished before the front and the items go
        // out of scope.
        withGroup->flushPendingWrites();
    }
}

TEST(AuditKeychainFormsTest, FormsNestedTooDeeplyDoNotRead) {
    const auto bytes = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    // Both texts lack their closing brace, so a test can either close them or append a further
    // member first.
    const std::string tip = R"({"sequence":3,"lastEntryHash":"h","tipMAC":"m")";
    const std::string inventory = R"({"files":[{"fileName":"a.log","contentSHA256":"d"}],"inventoryMAC":"m")";
    // The 600 brackets are balanced and the member is closed, so the text is well-formed JSON and
    // depth is the only reason to refuse it.
    const std::string deep = R"(,"extra":)" + std::string(600, '[') + std::string(600, ']') + "}";
    EXPECT_TRUE(SecurityAuditLogger::decodeChainTip(bytes(tip + "}")));
    EXPECT_FALSE(SecurityAuditLogger::decodeChainTip(bytes(tip + deep)));
    EXPECT_TRUE(SecurityAuditLogger::decodeInventory(bytes(inventory + "}")));
    EXPECT_FALSE(SecurityAuditLogger::decodeInventory(bytes(inventory + deep)));
}

} // namespace
} // namespace velmora::testing
