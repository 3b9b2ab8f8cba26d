/*
 * Checks the sealed form in which history rows and overviews are kept, from raw bytes up to whole
 * rows. The first tests seal and open plain bytes, the next look at associated data and padding
 * alone, and the rest pass rows and overviews through the sealer and opener callbacks of a
 * TestKey. Two refusals are told apart: CryptoError when the key, the bytes or the associated data
 * do not match, and Envelope::Failure with a code when a rule on layout, id, revision or padding
 * is broken. Some tests seal hand-made JSON, so that the envelope itself is valid and what is
 * refused is its content.
 */
#include "core/history/HistoryTestSupport.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace velmora::testing {
namespace {

using Envelope = HistoryStoreEnvelope;
using Code = Envelope::Failure::Code;

// Runs the body and returns the code of the envelope failure it throws. Other exception types,
// CryptoError among them, pass through and fail the test that called it.
template <typename F>
Code failureOf(F&& body) {
    try {
        body();
    } catch (const Envelope::Failure& failure) {
        return failure.code();
    }
    // The failure is recorded before a code is returned, so a body that throws nothing fails the
    // test even where invalidEnvelope is the expected code.
    ADD_FAILURE() << "no envelope failure";
    return Code::invalidEnvelope;
}

TEST(HistoryStoreEnvelopeTests, SealedBlobHasTheFixedLayoutAndOpens) {
    const TestKey key;
    const Bytes aad = bytesOf("aad");
    const Bytes blob = Envelope::seal(bytesOf("hello"), key.key, key.keyId, aad);
    // The fixed 62 bytes are version (1), key id length (1), salt (32), nonce (12) and tag (16).
    // The key id and the ciphertext come on top, and the ciphertext is as long as the text, here 5
    // bytes for "hello".
    ASSERT_EQ(blob.size(), 62 + key.keyId.size() + 5);
    EXPECT_EQ(blob[0], 2);
    EXPECT_EQ(blob[1], key.keyId.size());
    EXPECT_EQ(std::string(blob.begin() + 2, blob.begin() + 2 + static_cast<long>(key.keyId.size())), key.keyId);
    EXPECT_EQ(Envelope::open(blob, key.key, aad), bytesOf("hello"));
    std::string seenKeyId;
    // This form of open is given a lookup in place of a key: it reads the key id out of the blob
    // and asks the callback for the key that belongs to it.
    EXPECT_EQ(Envelope::open(
                  blob, [&](const std::string& id) { seenKeyId = id; return key.key; }, aad),
              bytesOf("hello"));
    EXPECT_EQ(seenKeyId, key.keyId);

    // Fresh salt and nonce every time.
    const Bytes again = Envelope::seal(bytesOf("hello"), key.key, key.keyId, aad);
    // Bytes 9 to 52 are the 44 bytes of salt and nonce for a key id of 7 characters (2 + 7 = 9). A
    // key id of another length in TestKey would shift them, and these offsets would have to
    // follow.
    EXPECT_NE(Bytes(blob.begin() + 9, blob.begin() + 53), Bytes(again.begin() + 9, again.begin() + 53));
    EXPECT_NE(blob, again);
}

TEST(HistoryStoreEnvelopeTests, AnyChangedByteWrongKeyOrAssociatedDataFailsTheTag) {
    const TestKey key;
    const Bytes aad = bytesOf("row-1");
    const Bytes blob = Envelope::seal(bytesOf("payload"), key.key, key.keyId, aad);
    const std::size_t saltOffset = 2 + key.keyId.size();
    // One offset for each part after the key id: the first byte of the salt, of the nonce (32
    // further on) and of the ciphertext (12 after that), then the last byte of the tag.
    for (const std::size_t offset : {saltOffset, saltOffset + 32, saltOffset + 44, blob.size() - 1}) {
        Bytes changed = blob;
        // Flipping a single bit is enough, and it always gives a byte that differs from the old
        // one.
        changed[offset] ^= 0x01;
        EXPECT_THROW(Envelope::open(changed, key.key, aad), CryptoError) << offset;
    }
    EXPECT_THROW(Envelope::open(blob, SymmetricKey::random(), aad), CryptoError);
    EXPECT_THROW(Envelope::open(blob, key.key, bytesOf("row-2")), CryptoError);
}

TEST(HistoryStoreEnvelopeTests, MalformedBlobsAndKeyIdsAreRefused) {
    const TestKey key;
    // An empty text gives the shortest blob possible for this key id. Taking one byte off then
    // leaves less than the fixed parts need, so the length check answers with invalidEnvelope
    // before any tag is looked at.
    Bytes blob = Envelope::seal(bytesOf(""), key.key, key.keyId, {});
    Bytes versionOne = blob;
    versionOne[0] = 1;
    try {
        Envelope::open(versionOne, key.key, {});
        FAIL();
    } catch (const Envelope::Failure& failure) {
        // The failure carries the version it met, so the whole value is compared and not just its
        // code.
        EXPECT_EQ(failure, Envelope::Failure::unsupportedVersion(1));
    }
    EXPECT_EQ(failureOf([&] { Envelope::open(Bytes(blob.begin(), blob.end() - 1), key.key, {}); }),
              Code::invalidEnvelope);
    Bytes zeroLength = blob;
    // A blob that claims an empty key id is malformed, which mirrors the refusal to seal with one
    // further down.
    zeroLength[1] = 0;
    EXPECT_EQ(failureOf([&] { Envelope::open(zeroLength, key.key, {}); }), Code::invalidEnvelope);
    // The version is right but the blob ends before the key id length, so reading must stop at the
    // size check.
    EXPECT_EQ(failureOf([&] { Envelope::open(Bytes{2}, key.key, {}); }), Code::invalidEnvelope);

    EXPECT_EQ(failureOf([&] { Envelope::seal({}, key.key, "", {}); }), Code::invalidKeyID);
    // The key id length is stored in one byte, so 255 is the longest that fits; 256 would wrap to
    // 0.
    EXPECT_EQ(failureOf([&] { Envelope::seal({}, key.key, std::string(256, 'k'), {}); }), Code::invalidKeyID);
    const Bytes longest = Envelope::seal(Bytes(10, 1), key.key, std::string(255, 'k'), {});
    // 317 is the fixed 62 plus a key id of 255; the 10 bytes of text are added to it.
    EXPECT_EQ(longest.size(), 317u + 10);
}

TEST(HistoryStoreEnvelopeTests, AssociatedDataBindsKindRowAndRevision) {
    const Bytes meta = Envelope::metaAAD("abc", Envelope::metaLabel);
    // Header rows are bound to the label followed directly by the row id, with nothing in between.
    EXPECT_EQ(meta, EnvelopeLabels::copy(std::string(Envelope::metaLabel) + "abc"));
    Bytes overview = Envelope::overviewAAD("abc", 1);
    Bytes expected = EnvelopeLabels::copy(std::string(Envelope::overviewLabel) + "abc");
    // The revision follows the row id as eight bytes, highest first, so revision 1 is seven zeros
    // and a 1. Stored overviews open only while this order and width stay the same.
    expected.insert(expected.end(), {0, 0, 0, 0, 0, 0, 0, 1});
    EXPECT_EQ(overview, expected);
    EXPECT_EQ(failureOf([] { Envelope::metaAAD("", Envelope::metaLabel); }), Code::emptyRowID);
    EXPECT_EQ(failureOf([] { Envelope::overviewAAD("", 1); }), Code::emptyRowID);
    EXPECT_EQ(failureOf([] { Envelope::overviewAAD("abc", -1); }), Code::invalidOverviewRevision);
}

TEST(HistoryStoreEnvelopeTests, PaddingFillsWholeBlocks) {
    // A length field of 4 bytes precedes the JSON, and zeros fill the rest up to a multiple of
    // 512. So 508 bytes fill one block exactly (508 + 4 = 512), while 509 need 513 and take a
    // second block.
    for (const auto& [jsonSize, paddedSize] :
         std::vector<std::pair<std::size_t, std::size_t>>{{0, 512}, {100, 512}, {508, 512}, {509, 1024}, {1020, 1024}}) {
        const Bytes json(jsonSize, 'x');
        const Bytes padded = Envelope::padMeta(json);
        EXPECT_EQ(padded.size(), paddedSize) << jsonSize;
        EXPECT_EQ(Envelope::unpadMeta(padded), json);
    }
    Bytes pointsPastEnd(512, 0);
    // The length is read highest byte first, so 00 00 02 00 means 512, but only 508 bytes follow
    // the field in one block.
    pointsPastEnd[2] = 0x02; // length 512 > 508
    // An empty JSON fits in one block, so a second block of zeros is refused although the length
    // and the zeros are valid. Each JSON thus has a single accepted padded form.
    Bytes tooMuchPadding(1024, 0); // length 0 leaves 1020 zero bytes
    Bytes nonZeroPadding = Envelope::padMeta(Bytes(10, 'x'));
    // The JSON ends at byte 14 (4 + 10), so the last byte of the block belongs to the padding and
    // has to be zero.
    nonZeroPadding.back() = 1;
    for (const Bytes& bad : {Bytes(511, 0), Bytes(513, 0), Bytes{}, pointsPastEnd, tooMuchPadding, nonZeroPadding}) {
        EXPECT_EQ(failureOf([&] { Envelope::unpadMeta(bad); }), Code::invalidMetaPadding) << bad.size();
    }
}

TEST(HistoryStoreEnvelopeTests, HeaderRowsOpenOnlyForTheirRowAndLabel) {
    const TestKey key;
    const auto row = makeRow("clip-1", 12345.5, "sum");
    const Bytes sealed = Envelope::sealMeta(row, 7, Envelope::metaLabel, key.sealer());
    // The caller names the row id and label it expects. They are rebuilt into the associated data,
    // so a blob moved to another row or used as another kind fails to open, as the cases below
    // show.
    const auto opened = Envelope::openMeta<ClipboardHistoryMetadata>(sealed, "clip-1", Envelope::metaLabel, key.opener());
    EXPECT_EQ(opened.row, row);
    EXPECT_EQ(opened.overviewRevision, 7);

    EXPECT_THROW(Envelope::openMeta<ClipboardHistoryMetadata>(sealed, "clip-2", Envelope::metaLabel, key.opener()),
                 CryptoError);
    EXPECT_THROW(Envelope::openMeta<ClipboardHistoryMetadata>(sealed, "clip-1", Envelope::overviewLabel, key.opener()),
                 CryptoError);
    EXPECT_THROW(Envelope::openMeta<ClipboardHistoryMetadata>(sealed, "clip-1", Envelope::recentlyDeletedMetaLabel,
                                                              key.opener()),
                 CryptoError);
    const TestKey otherKey;
    EXPECT_THROW(Envelope::openMeta<ClipboardHistoryMetadata>(sealed, "clip-1", Envelope::metaLabel, otherKey.opener()),
                 CryptoError);
    // Bad input is refused when sealing as well, so that no row is written that could not be
    // opened again.
    EXPECT_EQ(failureOf([&] { Envelope::sealMeta(row, -1, Envelope::metaLabel, key.sealer()); }),
              Code::invalidOverviewRevision);
    EXPECT_EQ(failureOf([&] { Envelope::sealMeta(makeRow(""), 0, Envelope::metaLabel, key.sealer()); }),
              Code::emptyRowID);
}

TEST(HistoryStoreEnvelopeTests, RowsLargerThanOnePaddingBlockRoundTrip) {
    const TestKey key;
    // The 3000 characters alone are more than one block of 512 holds, so the padding has to span
    // several.
    const auto row = makeRow("big", 1, "c", false, std::nullopt, std::nullopt, std::nullopt, 10, std::string(3000, 'p'));
    Bytes plaintextSeen;
    // Stands between sealMeta and the real sealer to keep a copy of the plaintext, because the
    // padded size is checked on what is handed over for encryption.
    const auto recordingSealer = [&](std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> aad) {
        plaintextSeen.assign(plaintext.begin(), plaintext.end());
        return key.sealer()(plaintext, aad);
    };
    const Bytes sealed = Envelope::sealMeta(row, 0, Envelope::metaLabel, recordingSealer);
    EXPECT_GT(plaintextSeen.size(), 512u);
    EXPECT_EQ(plaintextSeen.size() % 512, 0u);
    EXPECT_EQ(Envelope::openMeta<ClipboardHistoryMetadata>(sealed, "big", Envelope::metaLabel, key.opener()).row, row);
}

// Seals hand-made JSON as a header row of `rowID`.
Bytes sealWire(const TestKey& key, const std::string& rowID, const std::string& json) {
    // Padding and associated data are the ones openMeta expects, so the blob opens and only the
    // JSON inside can be refused.
    return key.sealer()(Envelope::padMeta(bytesOf(json)), Envelope::metaAAD(rowID, Envelope::metaLabel));
}

TEST(HistoryStoreEnvelopeTests, StoredRevisionAndIdAreChecked) {
    const TestKey key;
    const auto open = [&](const Bytes& sealed, const std::string& id) {
        return Envelope::openMeta<ClipboardHistoryMetadata>(sealed, id, Envelope::metaLabel, key.opener());
    };
    // A row without a stored revision counts as revision 0.
    EXPECT_EQ(open(sealWire(key, "a", R"({"id":"a","timestamp":5})"), "a").overviewRevision, 0);
    EXPECT_EQ(failureOf([&] { open(sealWire(key, "a", R"({"id":"a","timestamp":5,"overviewRevision":-1})"), "a"); }),
              Code::invalidOverviewRevision);
    // A fraction is refused with the same code as a negative number; it is not rounded to 1 or 2.
    EXPECT_EQ(failureOf([&] { open(sealWire(key, "a", R"({"id":"a","timestamp":5,"overviewRevision":1.5})"), "a"); }),
              Code::invalidOverviewRevision);
    // The blob is sealed for row "a" and asked for as "a", so the tag verifies. Only the
    // comparison with the id inside the JSON finds the "b".
    EXPECT_EQ(failureOf([&] { open(sealWire(key, "a", R"({"id":"b","timestamp":5})"), "a"); }), Code::rowIDMismatch);
}

TEST(HistoryStoreEnvelopeTests, RowsAndOverviewsNestedTooDeeplyAreRefusedBeforeTheyAreRead) {
    const TestKey key;
    // The brackets are balanced, so the text is well formed and depth is the one reason to refuse
    // it.
    const std::string deep = std::string(70000, '[') + std::string(70000, ']');
    // Returns nothing when the body does not throw, which then differs from the expected reason
    // and fails the comparison.
    const auto reasonOf = [](const std::function<void()>& body) -> std::optional<JSONReading::Error::Reason> {
        try {
            body();
        } catch (const JSONReading::Error& error) {
            return error.reason();
        }
        return std::nullopt;
    };
    // The deep value sits in a member the row does not need, so skipping unknown members must
    // respect the depth limit too.
    const Bytes row = sealWire(key, "a", R"({"id":"a","timestamp":5,"extra":)" + deep + "}");
    EXPECT_EQ(reasonOf([&] { Envelope::openMeta<ClipboardHistoryMetadata>(row, "a", Envelope::metaLabel, key.opener()); }),
              JSONReading::Error::Reason::nestedTooDeeply);
    // Overviews are sealed as bare JSON; unlike header rows they get no length field or padding.
    const Bytes overview = key.sealer()(bytesOf(R"({"previewText":"p","searchableText":"s","extra":)" + deep + "}"),
                                        Envelope::overviewAAD("clip", 3));
    EXPECT_EQ(reasonOf([&] { Envelope::openOverview(overview, "clip", 3, key.opener()); }),
              JSONReading::Error::Reason::nestedTooDeeply);
}

TEST(HistoryStoreEnvelopeTests, OverviewsOpenOnlyForTheirRowAndRevision) {
    const TestKey key;
    const auto overview = Envelope::Overview::make("preview", "Title", std::nullopt, std::nullopt,
                                                   std::string(6000, 's'), true, std::nullopt);
    // make() cuts the searchable text to 5000 characters, so the 6000 given here are already
    // shortened before sealing.
    EXPECT_EQ(overview.searchableText.size(), 5000u);
    const Bytes sealed = Envelope::sealOverview(overview, "clip", 3, key.sealer());
    EXPECT_EQ(Envelope::openOverview(sealed, "clip", 3, key.opener()), overview);
    // The revision is part of the associated data, so an overview left over from revision 3 cannot
    // pass for revision 4.
    EXPECT_THROW(Envelope::openOverview(sealed, "clip", 4, key.opener()), CryptoError);
    EXPECT_THROW(Envelope::openOverview(sealed, "other", 3, key.opener()), CryptoError);

    const auto minimal = Envelope::Overview::make("p", std::nullopt, std::nullopt, std::nullopt, "s", std::nullopt,
                                                  std::nullopt);
    // Optional members without a value are left out of the JSON and not written as null.
    EXPECT_EQ(minimal.toJson().dump(), R"({"previewText":"p","searchableText":"s"})");
}

// An opened overview reads as the general reader reads its text, member for
// member, and text that reader refuses is refused the same way.
TEST(HistoryStoreEnvelopeTests, OverviewsReadAsTheGeneralReaderReadsThem) {
    const TestKey key;
    // No expected results are listed, since the general reader decides each case at run time. A
    // new text only has to be added here, whether it is valid or not.
    const std::vector<std::string> texts = {
        R"({"previewText":"p","searchableText":"s"})",
        R"({"searchableText":"s","previewText":"p","title":"T","note":"N","linkTitle":"L",)"
        R"("hasSensitiveData":true,"isPreviewTruncated":false})",
        R"({"previewText":"p","searchableText":"s","title":null,"note":null,"hasSensitiveData":null})",
        R"({"previewText":"a\"b\u00e9\ud83d\ude00\n","searchableText":"\u0000x","extra":[1,{"a":2}]})",
        R"({"previewText":"p","searchableText":"s","unknown":12345678901234567890,"more":["x"]})",
        R"({"previewText":"p","searchableText":"s","previewText":"again"})",
        R"( { "previewText" : "p" , "searchableText" : "s" } )",
        // Refused: a required member missing or not text, an optional one of another kind.
        R"({"previewText":"p"})",
        R"({"searchableText":"s"})",
        R"({"previewText":null,"searchableText":"s"})",
        R"({"previewText":1,"searchableText":"s"})",
        R"({"previewText":"p","searchableText":["s"]})",
        R"({"previewText":"p","searchableText":"s","title":1})",
        R"({"previewText":"p","searchableText":"s","note":["n"]})",
        R"({"previewText":"p","searchableText":"s","hasSensitiveData":"yes"})",
        R"({"previewText":"p","searchableText":"s","isPreviewTruncated":0})",
        R"(["p","s"])",
        R"({"previewText":"p","searchableText":"s",})",
        "{\"previewText\":\"p\xc3\",\"searchableText\":\"s\"}",
    };
    for (const auto& text : texts) {
        // Stays empty when the general reader throws, and that is what marks the text as one
        // openOverview must refuse.
        std::optional<Envelope::Overview> general;
        try {
            general = Envelope::Overview::fromJson(JSONReading::parseOrdered(text));
        } catch (const std::exception&) {
        }
        const Bytes sealed = key.sealer()(bytesOf(text), Envelope::overviewAAD("clip", 1));
        if (general) {
            EXPECT_EQ(Envelope::openOverview(sealed, "clip", 1, key.opener()), *general) << text;
        } else {
            EXPECT_ANY_THROW(Envelope::openOverview(sealed, "clip", 1, key.opener())) << text;
        }
    }
}

} // namespace
} // namespace velmora::testing
