/*
 * Pins down how a fingerprint of the account's keyring items is built from four lookups: the
 * master wrapping key, the account wrapping key, the vault key copies and the iCloud copies. The
 * expected digest is SHA-256 over the four statuses joined by bars, followed by one text line per
 * row in sorted order. Some tests read a memory keyring end to end; others pass hand-made answers
 * to fromLookups, where rows and statuses can be combined at will. Comparing two fingerprints is
 * how a change shows.
 */
#include "app/selftest/ProductionFingerprint.hpp"
#include "core/account/keychain/KeychainServiceNames.hpp"
#include "platform/crypto/Sha256.hpp"

#include "tests/app/selftest_keys/SelfTestKeysSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::putItem;
using Row = ProductionFingerprint::Row;
using Attr = ProductionFingerprint::KeyAttribute;

// Lets a test spell out the exact text behind a digest; the fixed-size hash is copied into Bytes
// to compare with the fingerprint's digest field.
Bytes sha256Of(const std::string& text) {
    const auto digest =
        Sha256::hash(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return Bytes(digest.begin(), digest.end());
}

// Success with a list, which may be empty: found({}) is a lookup that worked but has no rows,
// unlike absent() with its itemNotFound status.
KeychainCopyOutcome found(std::vector<Row> rows) { return {errSec::success, KeychainCopyResult(std::move(rows))}; }
KeychainCopyOutcome absent() { return {errSec::itemNotFound, std::nullopt}; }

// The creation date is fixed at 100, so two rows differ just in account and modification date.
Row copyRow(const std::string& account, std::int64_t modified) {
    return {
        {keychainAttr::account, account}, {Attr::creationDate, std::int64_t{100}}, {Attr::modificationDate, modified}};
}

TEST(ProductionFingerprintTest, AnEmptyKeyringGivesTheDigestOfTheHeaderAlone) {
    auto seam = std::make_shared<MemoryKeychainSeam>();
    KeychainSeamItems items(seam);
    const ProductionFingerprint fingerprint = ProductionFingerprint::read(items);
    EXPECT_FALSE(fingerprint.masterWrapPresent);
    EXPECT_FALSE(fingerprint.accountWrapPresent);
    EXPECT_EQ(fingerprint.masterWrapStatus, errSec::itemNotFound);
    EXPECT_EQ(fingerprint.accountCopies, 0u);
    EXPECT_EQ(fingerprint.iCloudItems, 0u);
    // Each of the four lookups ends in itemNotFound, -25300, and with no rows nothing follows the
    // header.
    EXPECT_EQ(fingerprint.digest, sha256Of("-25300|-25300|-25300|-25300"));
}

TEST(ProductionFingerprintTest, CountsTheRealCopiesOnlyAndSeesThemComeAndGo) {
    auto seam = std::make_shared<MemoryKeychainSeam>();
    KeychainSeamItems items(seam);
    const auto dp = KeychainHome::dataProtection;
    // Self-test items and items in the login home are not the account's copies.
    putItem(*seam, KeychainServiceNames::accountVaultKeySelfTest, "selftest-1", dp);
    // Right service, other home: this shows that the count depends on the home too.
    putItem(*seam, KeychainServiceNames::accountVaultKey, "user-login-home", KeychainHome::login);
    const ProductionFingerprint empty = ProductionFingerprint::read(items);
    EXPECT_EQ(empty.accountCopies, 0u);

    putItem(*seam, KeychainServiceNames::accountVaultKey, "user-1", dp);
    putItem(*seam, KeychainServiceNames::accountVaultKeyICloud, "user-1", dp, true);
    const ProductionFingerprint withCopies = ProductionFingerprint::read(items);
    EXPECT_EQ(withCopies.accountCopies, 1u);
    EXPECT_EQ(withCopies.iCloudItems, 1u);
    // The last two statuses turn from -25300 to 0. An attribute the row lacks is written as a
    // dash, and the icloud line starts right after the copy line's last dash.
    EXPECT_EQ(withCopies.digest, sha256Of("-25300|-25300|0|0copy;account=user-1;creationDate=-;modificationDate=-"
                                          "icloud;account=user-1;accessGroup=-;creationDate=-;modificationDate=-"));
    EXPECT_NE(withCopies, empty);
    // Reading twice without a change in between must give equal fingerprints, or a comparison
    // would report changes that did not happen.
    EXPECT_EQ(ProductionFingerprint::read(items), withCopies);

    seam->remove({KeychainServiceNames::accountVaultKey, "user-1", dp, false});
    seam->remove({KeychainServiceNames::accountVaultKeyICloud, "user-1", dp, false});
    EXPECT_EQ(ProductionFingerprint::read(items), empty);
}

TEST(ProductionFingerprintTest, RowsTakeListsAsTheyAreAndOneDictionaryAsOneRow) {
    const Row row{{keychainAttr::account, std::string("a")}};
    struct Case {
        const char* name;
        std::optional<KeychainCopyResult> result;
        std::size_t rows;
    };
    // Bytes give no rows, since a row is a dictionary of attributes.
    const std::vector<Case> cases{
        {"no result", std::nullopt, 0},
        {"bytes", KeychainCopyResult(Bytes{1, 2}), 0},
        {"one dictionary", KeychainCopyResult(row), 1},
        {"empty list", KeychainCopyResult(std::vector<Row>{}), 0},
        {"list of three", KeychainCopyResult(std::vector<Row>{row, row, row}), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProductionFingerprint::rows(c.result).size(), c.rows);
    }
}

TEST(ProductionFingerprintTest, RowLinesWriteEachKindOfValueAndADashForAMissingAttribute) {
    const Row key{{Attr::tokenID, std::string("token")},
                  {Attr::applicationLabel, Bytes{1, 2, 3, 4}},
                  {Attr::keySizeInBits, std::int64_t{256}}};
    // Attributes come out in the order asked for, not the order of the row. Bytes are written in
    // base64: 1, 2, 3 give AQID and the single 4 gives BA==.
    EXPECT_EQ(ProductionFingerprint::rowLine(
                  "masterwrap;", {Attr::tokenID, Attr::applicationLabel, Attr::keySizeInBits, Attr::creationDate}, key),
              "masterwrap;tokenID=token;applicationLabel=AQIDBA==;keySizeInBits=256;creationDate=-");
}

TEST(ProductionFingerprintTest, RowOrderDoesNotMatterButEveryWatchedChangeDoes) {
    const Row keyRow{{Attr::tokenID, std::string("t")}, {Attr::creationDate, std::int64_t{5}}};
    const auto base = ProductionFingerprint::fromLookups(found({keyRow}), absent(),
                                                         found({copyRow("a", 1), copyRow("b", 1)}), absent());
    // The same rows with the two copies swapped; sorting the lines makes both digests equal.
    const auto reordered = ProductionFingerprint::fromLookups(found({keyRow}), absent(),
                                                              found({copyRow("b", 1), copyRow("a", 1)}), absent());
    EXPECT_EQ(base, reordered);
    EXPECT_TRUE(base.masterWrapPresent);
    EXPECT_FALSE(base.accountWrapPresent);
    EXPECT_EQ(base.accountCopies, 2u);

    // The digest is the header then the sorted lines, with nothing between them.
    EXPECT_EQ(base.digest, sha256Of("0|-25300|0|-25300"
                                    "copy;account=a;creationDate=100;modificationDate=1"
                                    "copy;account=b;creationDate=100;modificationDate=1"
                                    "masterwrap;tokenID=t;applicationLabel=-;keySizeInBits=-;creationDate=5"));

    // Same token but creation date 6 instead of 5, so a key deleted and made again is told apart
    // from the first one.
    const Row recreatedKey{{Attr::tokenID, std::string("t")}, {Attr::creationDate, std::int64_t{6}}};
    // Changes the digest in two places: the first status goes from 0 to -25308 and the masterwrap
    // line disappears.
    const KeychainCopyOutcome lockedKey{errSec::interactionNotAllowed, std::nullopt};
    struct Change {
        const char* name;
        ProductionFingerprint after;
    };
    const std::vector<Change> changes{
        {"a copy rewritten", ProductionFingerprint::fromLookups(found({keyRow}), absent(),
                                                                found({copyRow("a", 2), copyRow("b", 1)}), absent())},
        {"the wrapping key re-created",
         ProductionFingerprint::fromLookups(found({recreatedKey}), absent(), found({copyRow("a", 1), copyRow("b", 1)}),
                                            absent())},
        {"a lookup status changed",
         ProductionFingerprint::fromLookups(lockedKey, absent(), found({copyRow("a", 1), copyRow("b", 1)}), absent())},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        EXPECT_NE(change.after, base);
    }
}

TEST(ProductionFingerprintTest, AFailedLookupKeepsItsStatusAndCountsNothing) {
    // A locked keyring answers with its status; rows a failed answer might carry are not counted.
    const KeychainCopyOutcome locked{errSec::interactionNotAllowed,
                                     KeychainCopyResult(std::vector<Row>{copyRow("a", 1)})};
    const KeychainCopyOutcome emptyButFound = found({});
    const auto fingerprint = ProductionFingerprint::fromLookups(locked, emptyButFound, locked, absent());
    EXPECT_FALSE(fingerprint.masterWrapPresent);
    EXPECT_EQ(fingerprint.masterWrapStatus, errSec::interactionNotAllowed);
    EXPECT_FALSE(fingerprint.accountWrapPresent) << "a lookup that succeeds with no rows finds no key";
    EXPECT_EQ(fingerprint.accountCopies, 0u);
    // The second status is 0 because that lookup succeeded, though it had no rows. The rows inside
    // the locked answers add no line.
    EXPECT_EQ(fingerprint.digest, sha256Of("-25308|0|-25308|-25300"));
}

} // namespace
} // namespace velmora
