/*
 * Exercises writing, sealing and decoding of the recently-deleted JSON file against real files in
 * a temporary folder. The fixture's read() loads the file and gives decode a callback that
 * decrypts through the same EncryptionManager the writes use, so a round trip runs under one fixed
 * key. Cases that need contents the writer would not produce build their own text and store it
 * with writeText(), sealed by hand where a seal is wanted.
 */
#include "app/crypto/EncryptionManager.hpp"
#include "app/history/RecentlyDeletedFile.hpp"
#include "app/model/json/DecodingError.hpp"
#include "core/history/EnvelopeLabels.hpp"
#include "platform/foundation/Files.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velmora {
namespace {

using testing::clip;
using testing::rowOf;
using Failure = RecentlyDeletedFile::Failure;

class RecentlyDeletedFileTest : public ::testing::Test {
protected:
    testing::FixedKeyProvider keys;
    // Built from keys, so keys has to stay declared above it, as folder does above url. Clearing
    // keys.hasKey later in a test reaches this manager too.
    EncryptionManager encryption{keys};
    testing::TemporaryFolder folder;
    std::filesystem::path url = folder / "recently-deleted.json";

    std::vector<RecentlyDeletedRow> read() {
        return RecentlyDeletedFile::decode(Files::readFile(url, 1 << 20),
                                           [this](const EncryptedData& e) { return encryption.decrypt(e); });
    }
    void writeText(const std::string& text) { Files::atomicWrite(url, text); }
};

TEST_F(RecentlyDeletedFileTest, RoundTripKeepsRowsAndOrder) {
    // An empty list still yields a file that decodes, to no rows.
    ASSERT_TRUE(RecentlyDeletedFile::write({}, url, encryption));
    EXPECT_TRUE(read().empty());

    std::vector<RecentlyDeletedRow> rows;
    int index = 0;
    for (auto reason : {RecentlyDeletedRow::Reason::deleted, RecentlyDeletedRow::Reason::age,
                        RecentlyDeletedRow::Reason::rule, RecentlyDeletedRow::Reason::otherDevice}) {
        // The first pass gives NEW-0, OLD-0 and 700000000.25, the last NEW-3, OLD-3 and
        // 700000003.25. A quarter is exact in binary, so the dates can be compared for equality
        // after the trip through JSON.
        auto item = clip("NEW-" + std::to_string(index), 100 + index);
        rows.push_back({rowOf(item), "OLD-" + std::to_string(index), Date(700000000.25 + index), reason});
        ++index;
    }
    ASSERT_TRUE(RecentlyDeletedFile::write(rows, url, encryption));
    EXPECT_EQ(read(), rows);
    struct stat info {};
    ASSERT_EQ(::stat(url.c_str(), &info), 0);
    // The mask drops the file type bits; what is left must be read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600);
    // Four rows give two ids apiece, NEW-n and OLD-n, hence 8.
    EXPECT_EQ(RecentlyDeletedRow::recentlyDeletedIDs(rows).size(), 8u);
    EXPECT_TRUE(RecentlyDeletedRow::recentlyDeletedIDs({}).empty());
}

TEST_F(RecentlyDeletedFileTest, RefusesWhatIsNotARecentlyDeletedFile) {
    writeText("[{\"originalID\":\"x\"}]");
    try {
        read();
        FAIL() << "plain JSON was read";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), Failure::Code::notSealed);
    }

    // Sealed under another label: refused without opening.
    const std::string plain = "[]";
    // The key is the fixture's own and the contents are a valid empty list, so the label is the
    // one thing decode can object to.
    auto other = encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()),
                                    EnvelopeLabels::copy(EnvelopeLabels::metaLabel));
    writeText(other.encode());
    bool opened = false;
    try {
        // Stands in for decryption to show whether decode gets that far; the empty result is there
        // only to satisfy the return type.
        RecentlyDeletedFile::decode(Files::readFile(url, 1 << 20), [&](const EncryptedData&) {
            opened = true;
            return Bytes{};
        });
        FAIL() << "another label was read";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), Failure::Code::notRecentlyDeleted);
    }
    EXPECT_FALSE(opened);
}

TEST_F(RecentlyDeletedFileTest, ABadRowFailsTheWholeFile) {
    const std::string good = R"({"metadata":{"id":"N","timestamp":1},"originalID":"O","removedAt":2,"reason":"age"})";
    // The first bad row has a reason outside the known ones, the second lacks originalID. A good
    // row precedes it in the array, so a decoder that skipped bad rows would return one row
    // instead of throwing.
    for (const std::string bad : {R"({"metadata":{"id":"N","timestamp":1},"originalID":"O","removedAt":2,"reason":"lost"})",
                                  R"({"metadata":{"id":"N","timestamp":1},"removedAt":2,"reason":"age"})"}) {
        const std::string text = "[" + good + "," + bad + "]";
        auto sealed = encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                         RecentlyDeletedFile::sealedLabel());
        writeText(sealed.encode());
        EXPECT_THROW(read(), DecodingError) << bad;
    }
}

TEST_F(RecentlyDeletedFileTest, FailedWriteLeavesTheFileAlone) {
    ASSERT_TRUE(RecentlyDeletedFile::write({}, url, encryption));
    const Bytes before = Files::readFile(url, 1 << 20);
    // With no key the sealing fails. The row differs from the empty list on disk, so a write that
    // got through would change the bytes compared below.
    keys.hasKey = false;
    auto row = RecentlyDeletedRow{rowOf(clip("N", 1)), "O", Date(2), RecentlyDeletedRow::Reason::cleared};
    EXPECT_FALSE(RecentlyDeletedFile::write({row}, url, encryption));
    EXPECT_EQ(Files::readFile(url, 1 << 20), before);
    // A file in a folder that does not exist is a failed write, not a crash.
    keys.hasKey = true;
    EXPECT_FALSE(RecentlyDeletedFile::write({row}, folder / "missing" / "recently-deleted.json", encryption));
}

// The label is fixed once: a file sealed under it by an earlier build opens.
TEST_F(RecentlyDeletedFileTest, LabelIsPinned) {
    EXPECT_EQ(EnvelopeLabels::recentlyDeletedFileLabel, "velmora.recently-deleted.v1");
    // Sealed with the fixed test key (bytes 0..31).
    const char* pinned =
        "{\"ciphertext\":\"pxdUiOKXo+8bXzIQmwHP5DcUv9AvW0U9YBqvgKspsBxECgvmJ8+LmXWRQTLT1swnxpp4C\\/sMWs"
        "5kcag\\/rYl4q\\/kTt3z0jfofJA00ml3pPrX8E8nucYEiWLqvaQQ5K7HwyKy7v2N0s0h+SDt\\/\\/UooEn8Zr6spUady"
        "Bu9q1Q8gZMZix\\/Z76ckLKFanYnuj90CPG52ZT+8J8Q7aDwr1UXkScV9kbDQnu\\/fPpxy12JdbC73zMGKWvWan5hCm"
        "oKQJm3Nw3688eFozN367NOgifTva\\/H8=\",\"nonce\":\"PQG0EGLRcisdrW1V\",\"tag\":\"VfQtqkhz0ml0B7L4A3mi2"
        "Q==\",\"salt\":\"PBW8YFtfz+PnuTcMsxvenDv\\/PPTXdlPjuFj3VVCC6ew=\",\"timestamp\":819093856.4834287,"
        "\"associatedData\":\"dmVsbW9yYS5yZWNlbnRseS1kZWxldGVkLnYx\",\"metadata\":{\"algorithm\":\"AES-256-G"
        "CM\",\"keyId\":\"history-test-key\",\"nonce\":\"PQG0EGLRcisdrW1V\",\"authTag\":\"VfQtqkhz0ml0B7L4A3mi2"
        "Q==\",\"version\":2,\"creationDate\":819093856.4834428}}";
    // Opened with the fixture's key, so a change to the test key or to the envelope format makes
    // this sample unreadable.
    writeText(pinned);
    auto rows = read();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].originalID, "ORIGINAL");
    EXPECT_EQ(rows[0].reason, RecentlyDeletedRow::Reason::itemLimit);
}

} // namespace
} // namespace velmora
