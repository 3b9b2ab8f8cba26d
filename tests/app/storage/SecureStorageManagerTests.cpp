#include "app/crypto/CryptoTestSupport.hpp"
#include "app/storage/StorageTestSupport.hpp"
#include "platform/foundation/FileError.hpp"

#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

class SecureStorageManagerTests : public ::testing::Test, public StorageFixture {};

TEST_F(SecureStorageManagerTests, SetUpMakesAPrivateMarkedFolder) {
    EXPECT_EQ(modeOf(folder), 0700u);
    char value[16] = {};
    const ssize_t length = ::getxattr(folder.c_str(), "user.com.velmora.encrypted", value, sizeof value);
    if (length < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) GTEST_SKIP() << "no user attributes here";
    ASSERT_EQ(length, 4);
    EXPECT_EQ(std::string(value, 4), "true");
}

TEST_F(SecureStorageManagerTests, WriteThenReadGivesTheRecordInAPrivateFile) {
    const EncryptedData record = sampleRecord();
    run(store.performDirectWrite(record, "clip-1"));
    const fs::path file = folder / "clip-1.enc";
    EXPECT_EQ(fileText(file), record.encode());
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(store.readStoredPayload("clip-1").encode(), record.encode());

    // A second write replaces the first and leaves no temporary file behind.
    const EncryptedData second = sampleRecord(40, 0x5A);
    run(store.performDirectWrite(second, "clip-1"));
    EXPECT_EQ(store.readStoredPayload("clip-1").encode(), second.encode());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
}

// Large ciphertexts are written a piece at a time; the file is still the
// record's JSON text, byte for byte.
TEST_F(SecureStorageManagerTests, ALargeRecordsFileIsItsTextByteForByte) {
    EncryptedData record = sampleRecord(1024 * 1024 + 1);
    for (std::size_t i = 0; i < record.ciphertext.size(); ++i) {
        record.ciphertext[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 9);
    }
    record.associatedData = Bytes(20 * 1024, 0xfc);
    run(store.performDirectWrite(record, "clip-1"));
    EXPECT_TRUE(fileText(folder / "clip-1.enc") == record.encode()) << "the file differs from the record's text";
    EXPECT_EQ(modeOf(folder / "clip-1.enc"), 0600u);
}

// Files written together from texts made ahead are the records' own files,
// byte for byte, and read back as the records; a bad identifier writes nothing.
TEST_F(SecureStorageManagerTests, PayloadsWrittenTogetherFromTheirTextsAreTheRecordsFiles) {
    EncryptedData large = sampleRecord(1024 * 1024 + 1, 0x33);
    large.associatedData = Bytes(300, 0xfc);
    const std::vector<std::pair<std::string, EncryptedData>> records{{"clip-1", sampleRecord()}, {"clip-2", large}};
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& [id, record] : records) texts.emplace_back(id, SecureStorageManager::payloadFileText(record));
    const fs::path sealedFolder = root.path() / "sealed";
    SecureStorageManager::writePayloadsTogether(sealedFolder, records);
    SecureStorageManager::writePayloadFilesTogether(folder, texts);
    for (const auto& [id, record] : records) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(fileText(folder / (id + ".enc")) == fileText(sealedFolder / (id + ".enc")));
        EXPECT_EQ(modeOf(folder / (id + ".enc")), 0600u);
        EXPECT_EQ(store.readStoredPayload(id).encode(), record.encode());
    }

    const std::vector<std::pair<std::string, std::string>> escaping{{"clip-3", texts.front().second},
                                                                    {"../escape", texts.front().second}};
    EXPECT_THROW(SecureStorageManager::writePayloadFilesTogether(folder, escaping), StorageError);
    EXPECT_FALSE(store.payloadIsStored("clip-3"));
    EXPECT_FALSE(fs::exists(root.path() / "data" / "escape.enc"));
}

// Files written together in place of ones already stored replace them whole, beside the
// new ones, and leave no temporary file behind.
TEST_F(SecureStorageManagerTests, PayloadsWrittenTogetherReplaceTheFilesAlreadyThere) {
    run(store.performDirectWrite(sampleRecord(64, 0x11), "clip-1"));
    const std::vector<std::pair<std::string, EncryptedData>> records{{"clip-1", sampleRecord(32, 0x44)},
                                                                     {"clip-2", sampleRecord(48, 0x55)}};
    SecureStorageManager::writePayloadsTogether(folder, records);
    for (const auto& [id, record] : records) {
        SCOPED_TRACE(id);
        EXPECT_EQ(fileText(folder / (id + ".enc")), record.encode());
        EXPECT_EQ(modeOf(folder / (id + ".enc")), 0600u);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 2);
}

// Writing and caching in one step caches the record written, and nothing when
// the write fails.
TEST_F(SecureStorageManagerTests, WriteAndCacheCachesOnlyWhatWasWritten) {
    store.setBeforeReplaceHookForTesting([] { throw std::runtime_error("disk went away"); });
    EXPECT_THROW(run(store.performDirectWriteAndCache(sampleRecord(64, 0x22), "clip-1")), StorageError);
    EXPECT_EQ(store.cachedRecordCount(), 0u);
    EXPECT_FALSE(store.payloadIsStored("clip-1"));

    store.setBeforeReplaceHookForTesting({});
    const EncryptedData record = sampleRecord(64, 0x33);
    run(store.performDirectWriteAndCache(record, "clip-1"));
    EXPECT_EQ(store.readStoredPayload("clip-1").encode(), record.encode());
    const auto cached = store.getCachedData("clip-1");
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->encode(), record.encode());
    EXPECT_EQ(store.currentCacheBytes(), SecureStorageManager::cacheCost(record));
}

// With a payload write executor, the file is written and flushed there, not on the main
// executor, which stays free meanwhile; each caller resumes on the main executor once its file
// is in place, in the order the writes were asked for, and the record is cached only then. A
// write that fails there fails its caller on the main executor and caches nothing.
TEST_F(SecureStorageManagerTests, WritesOnThePayloadWriteExecutorLeaveTheMainOneFreeAndComeBackInOrder) {
    ManualExecutor writes;
    store.setPayloadWriteExecutor(writes);
    struct Outcome {
        std::vector<std::string> done;
        std::vector<std::string> failed;
        bool allOnMain = true;
    } outcome;
    const auto writeAndNote = [](SecureStorageManager& store, Executor& main, EncryptedData record, std::string id,
                                 Outcome& outcome) -> Task<void> {
        try {
            Task<void> writing = store.performDirectWriteAndCache(std::move(record), id);
            co_await std::move(writing);
            outcome.done.push_back(id);
        } catch (const StorageError&) {
            outcome.failed.push_back(id);
        }
        if (Executor::current() != &main) outcome.allOnMain = false;
    };
    const EncryptedData first = sampleRecord(64, 0x21);
    const EncryptedData second = sampleRecord(80, 0x42);
    auto one = spawn(main, writeAndNote(store, main, first, "clip-1", outcome));
    auto two = spawn(main, writeAndNote(store, main, second, "clip-2", outcome));

    main.runUntilIdle();
    EXPECT_FALSE(store.payloadIsStored("clip-1")) << "the file was written on the main executor";
    EXPECT_FALSE(store.payloadIsStored("clip-2"));
    EXPECT_TRUE(outcome.done.empty());

    writes.runUntilIdle();
    EXPECT_EQ(store.readStoredPayload("clip-1").encode(), first.encode());
    EXPECT_EQ(store.readStoredPayload("clip-2").encode(), second.encode());
    EXPECT_TRUE(outcome.done.empty()) << "a caller resumed off the main executor";
    EXPECT_EQ(store.cachedRecordCount(), 0u);

    main.runUntilIdle();
    EXPECT_EQ(outcome.done, (std::vector<std::string>{"clip-1", "clip-2"}));
    EXPECT_TRUE(outcome.allOnMain);
    ASSERT_TRUE(store.getCachedData("clip-2"));
    EXPECT_EQ(store.getCachedData("clip-2")->encode(), second.encode());

    store.setBeforeReplaceHookForTesting([] { throw std::runtime_error("disk went away"); });
    auto three = spawn(main, writeAndNote(store, main, sampleRecord(32, 0x63), "clip-3", outcome));
    while (main.runUntilIdle() + writes.runUntilIdle() > 0) {
    }
    EXPECT_EQ(outcome.failed, std::vector<std::string>{"clip-3"});
    EXPECT_TRUE(outcome.allOnMain);
    EXPECT_FALSE(store.payloadIsStored("clip-3"));
    EXPECT_FALSE(store.isCached("clip-3"));
    EXPECT_TRUE(one.isDone() && two.isDone() && three.isDone());
}

TEST_F(SecureStorageManagerTests, AFolderDeletedBehindOurBackIsMadeAgainPrivate) {
    fs::remove_all(folder);
    run(store.performDirectWrite(sampleRecord(), "clip-1"));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / "clip-1.enc"), 0600u);
}

TEST_F(SecureStorageManagerTests, ACrashBetweenWriteAndRenameLeavesTheOldFile) {
    const EncryptedData old = sampleRecord(16, 0x11);
    run(store.performDirectWrite(old, "clip-1"));
    // The child process writes a new record and dies just before the rename.
    EXPECT_EXIT(
        {
            store.setBeforeReplaceHookForTesting([] { ::_exit(7); });
            run(store.performDirectWrite(sampleRecord(64, 0x22), "clip-1"));
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(store.readStoredPayload("clip-1").encode(), old.encode());
    EXPECT_TRUE(fs::exists(folder / "clip-1.enc.tmp")); // what the crash left behind
    EXPECT_EQ(store.storedClipIdentifiersIfListed(), std::vector<std::string>{"clip-1"});

    // The next write goes through and takes the stale temporary file's place.
    run(store.performDirectWrite(sampleRecord(8, 0x33), "clip-1"));
    EXPECT_FALSE(fs::exists(folder / "clip-1.enc.tmp"));
}

TEST_F(SecureStorageManagerTests, AFailedWriteReportsWriteFailedAndKeepsTheOldFile) {
    const EncryptedData old = sampleRecord(16, 0x11);
    run(store.performDirectWrite(old, "clip-1"));
    store.setBeforeReplaceHookForTesting([] { throw std::runtime_error("disk went away"); });
    LogCapture log;
    try {
        run(store.performDirectWrite(sampleRecord(64, 0x22), "clip-1"));
        FAIL() << "the write should fail";
    } catch (const StorageError& error) {
        EXPECT_EQ(error.code(), StorageError::Code::writeFailed);
        EXPECT_STREQ(error.what(), "Write operation failed: disk went away");
    }
    EXPECT_EQ(log.count(LogLevel::error, "Failed to store encrypted data: "), 1);
    EXPECT_EQ(store.readStoredPayload("clip-1").encode(), old.encode());
    EXPECT_FALSE(fs::exists(folder / "clip-1.enc.tmp")) << "a failed write leaves no temporary file";
}

TEST_F(SecureStorageManagerTests, TheNextLaunchSweepsOnlyOurOwnTemporaryFiles) {
    run(store.performDirectWrite(sampleRecord(), "clip-1"));
    const fs::path outside = root.path() / "outside.enc.tmp";
    writeText(outside, "not ours");
    writeText(folder / "clip-1.enc.tmp", "left by a crash");
    writeText(folder / "clip-2.enc.tmp", "left by a failed write");
    writeText(folder / "notes.tmp", "another temporary name");
    writeText(folder / "clip-3.enc.tmp.keep", "another name");
    fs::create_symlink(outside, folder / "link.enc.tmp");
    fs::create_directory(folder / "folder.enc.tmp");

    LogCapture log;
    ManualExecutor main2;
    ManualExecutor background2;
    SecureStorageManager relaunched(folder, main2, background2);
    background2.runUntilIdle(); // the sweep runs beside the rest of the launch

    EXPECT_FALSE(fs::exists(folder / "clip-1.enc.tmp"));
    EXPECT_FALSE(fs::exists(folder / "clip-2.enc.tmp"));
    for (const char* kept : {"clip-1.enc", "notes.tmp", "clip-3.enc.tmp.keep", "link.enc.tmp", "folder.enc.tmp"}) {
        EXPECT_TRUE(fs::symlink_status(folder / kept).type() != fs::file_type::not_found) << kept;
    }
    EXPECT_EQ(fileText(outside), "not ours") << "a link is never followed";
    EXPECT_EQ(log.count(LogLevel::notice, "Removed 2 temporary payload files"), 1);
    EXPECT_EQ(relaunched.readStoredPayload("clip-1").encode(), sampleRecord().encode());
    EXPECT_EQ(relaunched.sweepTemporaryFiles(), 0u);
}

// A launch whose sweep found nothing records how the folder stood; the next launch, finding
// the folder as recorded, does not list it again, and any file made in it since brings the
// listing back.
TEST_F(SecureStorageManagerTests, ASweepThatFoundNothingSparesTheNextLaunchItsListingUntilTheFolderChanges) {
    run(store.performDirectWrite(sampleRecord(), "clip-1"));
    const fs::path record = folder.parent_path() / SecureStorageManager::sweptRecordName;
    // The folder as a launch finds it: last changed well before (one changed a moment ago is
    // not recorded, since a change in the same tick of its clock would leave its times alone).
    const auto settle = [this] { fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1)); };
    const auto launch = [this] {
        ManualExecutor main2;
        ManualExecutor background2;
        SecureStorageManager relaunched(folder, main2, background2);
        background2.runUntilIdle();
    };
    settle();
    launch();
    ASSERT_TRUE(fs::exists(record)) << "a sweep that removed nothing over a settled folder is recorded";

    // A file the folder's times do not show (as no real write could leave one) is not seen:
    // the launch trusted the record and did not list the folder.
    const auto stamped = fs::last_write_time(folder);
    writeText(folder / "clip-2.enc.tmp", "unseen");
    fs::last_write_time(folder, stamped);
    launch();
    EXPECT_TRUE(fs::exists(folder / "clip-2.enc.tmp"));

    // A temporary file left the way a write leaves one moves the folder's times: it is swept,
    // and the record goes with the sweep that removed something.
    writeText(folder / "clip-3.enc.tmp", "left by a crash");
    settle();
    launch();
    EXPECT_FALSE(fs::exists(folder / "clip-2.enc.tmp"));
    EXPECT_FALSE(fs::exists(folder / "clip-3.enc.tmp"));
    EXPECT_FALSE(fs::exists(record));

    // Nothing to remove, but the folder changed a moment ago: swept, and not recorded.
    run(store.performDirectWrite(sampleRecord(), "clip-5"));
    launch();
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(store.readStoredPayload("clip-1").encode(), sampleRecord().encode());
}

// The launch's sweep keeps what it read for the history's check of the folder: the digest of
// every stored clip's identifier (no thumbnail, temporary, hidden or other name) with the
// folder's stamp from before the reading, for one taking. A sweep that removed a file moved the
// folder, and keeps nothing; nor does one that ends after the listing was let go.
TEST_F(SecureStorageManagerTests, TheLaunchSweepKeepsTheClipIdentifiersItReadForOneTaking) {
    for (const char* id : {"clip-1", "clip-2", "clip-2#thumb"}) run(store.performDirectWrite(sampleRecord(), id));
    writeText(folder / "notes.txt", "another name");
    writeText(folder / ".hidden.enc", "hidden");
    const std::optional<FolderStamp> stamp = FolderStamp::of(folder);
    ASSERT_TRUE(stamp);
    {
        ManualExecutor main2;
        ManualExecutor background2;
        SecureStorageManager relaunched(folder, main2, background2);
        background2.runUntilIdle();
        std::optional<SecureStorageManager::LaunchListing> listing = relaunched.takeLaunchListing();
        ASSERT_TRUE(listing);
        IdentifierSetDigest expected;
        expected.add("clip-2");
        expected.add("clip-1");
        EXPECT_EQ(listing->identifiers.rows(), 2u);
        EXPECT_TRUE(listing->identifiers == expected);
        EXPECT_EQ(listing->folder, *stamp);
        EXPECT_FALSE(relaunched.takeLaunchListing()) << "taken once";
    }
    writeText(folder / "clip-3.enc.tmp", "left by a crash");
    {
        ManualExecutor main2;
        ManualExecutor background2;
        SecureStorageManager relaunched(folder, main2, background2);
        background2.runUntilIdle();
        EXPECT_FALSE(fs::exists(folder / "clip-3.enc.tmp"));
        EXPECT_FALSE(relaunched.takeLaunchListing()) << "the sweep removed a file";
    }
    {
        ManualExecutor main2;
        ManualExecutor background2;
        SecureStorageManager relaunched(folder, main2, background2);
        relaunched.letLaunchListingGo();
        background2.runUntilIdle();
        EXPECT_FALSE(relaunched.takeLaunchListing()) << "let go before the sweep ended";
    }
}

TEST_F(SecureStorageManagerTests, ReadingAMissingPayloadNamesTheIdentifierAndLogsNothing) {
    LogCapture log;
    try {
        store.readStoredPayload("nothing-here");
        FAIL();
    } catch (const StorageError& error) {
        EXPECT_EQ(error.code(), StorageError::Code::fileNotFound);
        EXPECT_EQ(error.identifier(), "nothing-here");
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SecureStorageManagerTests, DamagedOrForeignFilesAreReportedNotReadAsEmpty) {
    const EncryptedData record = sampleRecord();
    const std::string full = record.encode();
    const std::pair<const char*, std::string> cases[] = {
        {"not json", "{ this is not json"},
        {"truncated", full.substr(0, full.size() / 2)},
        {"empty", ""},
        {"foreign json", R"({"hello":"world"})"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        writeText(folder / "clip.enc", text);
        ::chmod((folder / "clip.enc").c_str(), 0600);
        LogCapture log;
        try {
            store.readStoredPayload("clip");
            FAIL();
        } catch (const StorageError& error) {
            EXPECT_EQ(error.code(), StorageError::Code::readFailed);
        }
        EXPECT_EQ(log.count(LogLevel::error, "Failed to retrieve encrypted data: "), 1);
    }
}

TEST_F(SecureStorageManagerTests, SpecialFilesAndLinksAreNeverReadThrough) {
    ASSERT_EQ(::mkfifo((folder / "fifo.enc").c_str(), 0600), 0);
    EXPECT_THROW(store.readStoredPayload("fifo"), StorageError);

    const fs::path outside = root.path() / "outside.json";
    writeText(outside, sampleRecord().encode());
    fs::create_symlink(outside, folder / "link.enc");
    EXPECT_THROW(store.readStoredPayload("link"), StorageError);
}

TEST_F(SecureStorageManagerTests, ATooOpenPayloadIsRepairedAndStillRead) {
    run(store.performDirectWrite(sampleRecord(), "clip-1"));
    ::chmod((folder / "clip-1.enc").c_str(), 0644);
    LogCapture log;
    EXPECT_NO_THROW(store.readStoredPayload("clip-1"));
    EXPECT_EQ(log.count(LogLevel::error, "File permissions too permissive: 644"), 1);
    EXPECT_EQ(modeOf(folder / "clip-1.enc"), 0600u);
}

TEST_F(SecureStorageManagerTests, IdentifiersThatAreNotPlainNamesAreRefused) {
    writeText(root.path() / "data" / "escape.enc", sampleRecord().encode());
    for (const std::string& identifier :
         std::vector<std::string>{"", ".", "..", "../escape", "a/b", std::string("a\0b", 3)}) {
        SCOPED_TRACE(identifier);
        try {
            run(store.performDirectWrite(sampleRecord(), identifier));
            FAIL();
        } catch (const StorageError& error) {
            EXPECT_EQ(error.code(), StorageError::Code::invalidData);
        }
        try {
            store.readStoredPayload(identifier);
            FAIL();
        } catch (const StorageError& error) {
            EXPECT_EQ(error.code(), StorageError::Code::fileNotFound);
            EXPECT_EQ(error.identifier(), identifier);
        }
        EXPECT_FALSE(store.payloadIsStored(identifier));
        EXPECT_THROW(store.renameStoredFile(identifier, "fine"), StorageError);
        EXPECT_THROW(store.renameStoredFile("fine", identifier), StorageError);
        EXPECT_THROW(run(store.eraseStoredFile(identifier)), StorageError);
    }
    EXPECT_TRUE(fs::exists(root.path() / "data" / "escape.enc"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 0);
}

TEST_F(SecureStorageManagerTests, RenameMovesButNeverReplaces) {
    EXPECT_FALSE(store.renameStoredFile("absent", "other"));
    run(store.performDirectWrite(sampleRecord(8, 1), "a"));
    run(store.performDirectWrite(sampleRecord(8, 2), "b"));
    EXPECT_THROW(store.renameStoredFile("a", "b"), FileError);
    EXPECT_EQ(store.readStoredPayload("a").ciphertext, Bytes(8, 1));
    EXPECT_EQ(store.readStoredPayload("b").ciphertext, Bytes(8, 2));

    EXPECT_TRUE(store.renameStoredFile("a", "kept-a"));
    EXPECT_FALSE(store.payloadIsStored("a"));
    EXPECT_EQ(store.readStoredPayload("kept-a").ciphertext, Bytes(8, 1));
}

TEST_F(SecureStorageManagerTests, ListingsSeeOnlyVisiblePayloadFiles) {
    for (const char* name : {"a.enc", "a#thumb.enc", "b.enc.tmp", ".c.enc", "notes.txt"}) {
        writeText(folder / name, "x");
    }
    EXPECT_EQ(store.storedClipIdentifiersIfListed(), std::vector<std::string>{"a"});
    EXPECT_EQ(store.storedFileIdentifiersIfListed(), (std::set<std::string>{"a", "a#thumb"}));

    fs::remove_all(folder);
    EXPECT_EQ(store.storedClipIdentifiersIfListed(), std::nullopt);
    EXPECT_EQ(store.storedFileIdentifiersIfListed(), std::nullopt);
}

TEST_F(SecureStorageManagerTests, ExistenceProbeDoesNotFollowLinks) {
    fs::create_symlink(root.path() / "missing-target", folder / "dangling.enc");
    EXPECT_TRUE(store.payloadIsStored("dangling"));
    EXPECT_FALSE(store.payloadIsStored("absent"));
    fs::remove_all(folder);
    EXPECT_FALSE(store.payloadIsStored("dangling"));
    EXPECT_FALSE(fs::exists(folder)); // the probe does not make the folder
}

} // namespace
} // namespace velmora::testing
