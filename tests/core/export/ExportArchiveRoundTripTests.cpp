/*
 * Writes archives with ExportArchiveWriter, reads them back with ExportArchiveReader and compares
 * the items, both plain and sealed. writeAndRead makes the full trip through a file, while other
 * tests take the sealed layout apart, fix the key schedule to a known result, and look at the
 * salts, costs and password that reach the key derivation. FastPasswordKDF stands in for the real
 * derivation except in the last test, which runs Argon2id itself.
 */
#include "ExportTestSupport.hpp"

#include "core/account/keys/Argon2idKDF.hpp"
#include "core/export/ExportArchiveError.hpp"
#include "core/export/ExportKeySchedule.hpp"
#include "platform/foundation/Hex.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora {
namespace {

using exporttest::ArchiveFolders;
using exporttest::FastPasswordKDF;

// The milliseconds matter: items are compared with ==, so .123 has to survive being written as
// text.
const Date stamp = Date::fromTimeIntervalSince1970(1740821405.123);

ExportItem minimalItem(std::string id) { return ExportItem(std::move(id), "captured", stamp, false); }

// Sets the optional fields with values that are awkward to encode: text outside ASCII, JSON
// escapes, and image bytes that include 0x00 and 0xFF. The sealed-archive test searches for pieces
// of this item, so its list must follow changes here.
ExportItem richItem() {
    ExportItem item("E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "authored", stamp, true);
    item.pinnedAt = stamp.addingTimeInterval(60);
    item.modifiedAt = stamp.addingTimeInterval(120);
    item.title = "Grüße";
    item.linkTitle = "Page";
    // Plain archives hold one record per line, so this line feed has to be written as an escape;
    // left raw, it would split the record in two.
    item.note = "line one\nline two\ttab \"quoted\" \\ /";
    item.category = "Work";
    item.sourceApp = "org.example.Editor";
    item.secret = true;
    item.text = "snippet-plaintext-marker 日本語";
    item.rtf = Bytes{'{', '\\', 'r', 't', 'f', '1', '}'};
    item.html = Bytes{'<', 'b', '>', 'h', 'i', '<', '/', 'b', '>'};
    item.url = "https://example.org/a?b=c";
    item.image = ExportImage{"png", Bytes{0x89, 'P', 'N', 'G', 0x00, 0xFF}};
    item.files = std::vector<ExportFile>{{"a.txt", "/home/me/a.txt"}, {"b c", "/home/me/b c"}};
    return item;
}

std::vector<ExportItem> writeAndRead(const std::vector<ExportItem>& items, std::optional<std::string_view> password) {
    ArchiveFolders folders;
    FastPasswordKDF kdf;
    {
        ExportArchiveWriter writer(folders.destination, password, "Velmora 1.0 (1)", stamp, kdf, folders.staging);
        for (const auto& item : items) writer.append(item);
        writer.finish();
    }
    // Once finish has run and the writer is gone, nothing may be left in the staging folder.
    EXPECT_TRUE(exporttest::stagingNames(folders.staging).empty());
    ExportArchiveReader reader(folders.destination);
    // The header tells whether a password is needed before one is given.
    EXPECT_EQ(reader.header().isEncrypted(), password.has_value());
    std::vector<ExportItem> read;
    const auto count = reader.readItems(password, kdf, [&](ExportItem&& item) { read.push_back(std::move(item)); });
    EXPECT_EQ(count, static_cast<std::int64_t>(read.size()));
    return read;
}

TEST(ExportArchiveRoundTrip, EveryKindOfRecordReadsBackAsWritten) {
    ExportItem withEmptyFiles = minimalItem("empty-files");
    // An empty list is not the same as no list, and the comparison would notice if one came back
    // as the other.
    withEmptyFiles.files = std::vector<ExportFile>{};
    ExportItem bigBinary = minimalItem("big");
    bigBinary.image = ExportImage{"tiff", Bytes(300000, 0)};
    // Multiplying by 7 and keeping the low byte goes through all 256 byte values: i = 37 gives
    // 259, stored as 3.
    for (std::size_t i = 0; i < bigBinary.image->data.size(); ++i) bigBinary.image->data[i] = static_cast<std::uint8_t>(i * 7);
    // An empty id, and below a kind with a capital letter, must come back exactly as given.
    ExportItem noContent = minimalItem("");
    noContent.kind = "Authored";
    std::vector<ExportItem> many;
    for (int i = 0; i < 150; ++i) {
        many.push_back(minimalItem("item-" + std::to_string(i)));
        // Lengths run from 0 to 149 * 13 = 1937. The first text is empty but present, unlike the
        // missing text of a minimal item.
        many.back().text = std::string(static_cast<std::size_t>(i * 13), 'x');
    }

    struct Case {
        const char* name;
        std::vector<ExportItem> items;
    };
    const std::vector<Case> cases = {
        {"no items", {}},
        {"required fields only", {minimalItem("a")}},
        {"every field", {richItem()}},
        {"empty file list and no content", {withEmptyFiles, noContent}},
        {"large binary", {bigBinary}},
        {"many records", many},
    };
    for (const auto& c : cases) {
        for (const bool sealed : {false, true}) {
            const auto read = writeAndRead(c.items, sealed ? std::optional<std::string_view>("correct horse") : std::nullopt);
            ASSERT_EQ(read.size(), c.items.size()) << c.name << (sealed ? " sealed" : " plain");
            EXPECT_TRUE(read == c.items) << c.name << (sealed ? " sealed" : " plain");
        }
    }
}

TEST(ExportArchiveRoundTrip, AnExportOfNothingIsTheHeaderAndOneEndRecord) {
    ArchiveFolders folders;
    FastPasswordKDF kdf;
    ExportArchiveWriter plain(folders.destination, std::nullopt, "g", stamp, kdf, folders.staging);
    const std::string header = plain.headerLine();
    plain.finish();
    EXPECT_EQ(exporttest::readAll(folders.destination), exporttest::bytesOf(header + "\n{\"items\":0,\"type\":\"end\"}\n"));

    ExportArchiveWriter sealed(folders.destination, "pw", "g", stamp, kdf, folders.staging);
    const std::string sealedHeader = sealed.headerLine();
    sealed.finish();
    const Bytes file = exporttest::readAll(folders.destination);
    const std::string end = "{\"items\":0,\"type\":\"end\"}";
    // Header, line feed, 4 length bytes, 24 bytes of end record and a 16-byte tag. Sealing adds
    // only the length and the tag.
    ASSERT_EQ(file.size(), sealedHeader.size() + 1 + 4 + end.size() + 16);
    const std::size_t at = sealedHeader.size() + 1;
    EXPECT_EQ(file[at - 1], '\n');
    // The stored length includes the tag: 24 + 16 = 40, which fits in the lowest of the four
    // bytes.
    EXPECT_EQ((Bytes(file.begin() + at, file.begin() + at + 4)), (Bytes{0, 0, 0, static_cast<std::uint8_t>(end.size() + 16)}));
    // The one chunk opens as chunk 0 with the last flag set.
    const auto parsed = ExportArchive::decodeHeader(exporttest::bytesOf(sealedHeader));
    const SymmetricKey key = ExportArchive::deriveFileKey("pw", *parsed.kdf, *parsed.fileSalt, kdf);
    const std::span<const std::uint8_t> chunk(file.data() + at + 4, end.size() + 16);
    // The chunk is 24 sealed bytes followed by the tag. The header line without its line feed goes
    // in as additional authenticated data, so changing a single character of the header stops the
    // chunk from opening.
    const Bytes opened = AesGcm::openDetached(chunk.first(end.size()), chunk.last(16), ExportArchive::nonce(0, true), key,
                                              exporttest::bytesOf(sealedHeader));
    EXPECT_EQ(opened, exporttest::bytesOf(end));
}

TEST(ExportArchiveRoundTrip, ASealedArchiveShowsNoRecordInTheClear) {
    ArchiveFolders folders;
    FastPasswordKDF kdf;
    ExportArchiveWriter writer(folders.destination, "pw", "g", stamp, kdf, folders.staging);
    writer.append(richItem());
    writer.finish();
    const Bytes file = exporttest::readAll(folders.destination);
    // Built from iterators, so zero bytes in the file don't end the string and the search covers
    // all of it.
    const std::string text(file.begin(), file.end());
    for (const char* secret : {"snippet-plaintext-marker", "E621E1F8", "line one", "org.example.Editor", "\"type\"",
                               "\"items\"", "/home/me", "PNG"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

TEST(ExportArchiveRoundTrip, EveryArchiveDrawsFreshSaltsAndNamesItsCost) {
    ArchiveFolders folders;
    FastPasswordKDF kdf;
    std::vector<ExportHeader> headers;
    for (int i = 0; i < 2; ++i) {
        ExportArchiveWriter writer(folders.destination, "same password", "g", stamp, kdf, folders.staging);
        headers.push_back(ExportArchive::decodeHeader(exporttest::bytesOf(writer.headerLine())));
        // Nothing was appended or finished, so the header and its salts are complete as soon as
        // the writer exists.
        writer.cancel();
    }
    for (const auto& header : headers) {
        ASSERT_TRUE(header.kdf && header.fileSalt && header.cipher);
        // The salt is compared with itself on purpose, as it is random; this line checks the
        // algorithm and the costs.
        EXPECT_EQ(*header.kdf, (ExportKDF{"argon2id", 65536, 3, 4, header.kdf->salt}));
        EXPECT_EQ(header.kdf->salt.size(), 16u);
        EXPECT_EQ(header.fileSalt->size(), 32u);
        EXPECT_EQ(*header.cipher, "aes-256-gcm-stream");
    }
    EXPECT_NE(headers[0].kdf->salt, headers[1].kdf->salt);
    EXPECT_NE(headers[0].fileSalt, headers[1].fileSalt);
    EXPECT_EQ(kdf.lastParams.version, 1);
    EXPECT_EQ(kdf.lastParams.argon2.outputBytes, 32);
    EXPECT_EQ(kdf.lastParams.kdfHash, "HKDF-SHA256");
    // The derivation received the salt that the second header names, so a reader can repeat it
    // from the header alone.
    EXPECT_EQ(kdf.lastParams.argon2.salt, headers[1].kdf->salt);

    ExportArchiveWriter chosen(folders.destination, "pw", "g", stamp, ExportKDFCost{19456, 1, 2}, kdf, folders.staging);
    const auto header = ExportArchive::decodeHeader(exporttest::bytesOf(chosen.headerLine()));
    EXPECT_EQ(header.kdf->memoryKiB, 19456);
    EXPECT_EQ(header.kdf->iterations, 1);
    EXPECT_EQ(header.kdf->parallelism, 2);
}

TEST(ExportArchiveRoundTrip, ThePasswordIsComposedBeforeDerivation) {
    ArchiveFolders folders;
    FastPasswordKDF kdf;
    {
        ExportArchiveWriter writer(folders.destination, "Cafe\xCC\x81", "g", stamp, kdf, folders.staging);
        writer.append(minimalItem("x"));
        writer.finish();
    }
    // "e" followed by the combining accent U+0301 becomes the single character U+00E9. Without
    // this step, the same password typed on another system could give a different key.
    EXPECT_EQ(kdf.lastPassword, "Caf\xC3\xA9");
    ExportArchiveReader reader(folders.destination);
    EXPECT_EQ(reader.readItems("Caf\xC3\xA9", kdf, [](ExportItem&&) {}), 1);
}

TEST(ExportArchiveRoundTrip, FileKeyFollowsThePinnedKeySchedule) {
    // HKDF-SHA256(master = 32 × 0x0b, salt = 00 01 … 1f, info = "velmora.export.v1"), 32 bytes.
    class FixedKDF final : public PasswordKDF {
    public:
        // Ignores the password and the parameters, so the key checked below depends only on the
        // step after the password derivation.
        SymmetricKey deriveMasterKey(std::string_view, const AccountKDFParams&) const override {
            return SymmetricKey(Bytes(32, 0x0b));
        }
    };
    Bytes salt(32);
    for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::uint8_t>(i);
    const SymmetricKey key =
        ExportArchive::deriveFileKey("pw", ExportKDF{"argon2id", 65536, 3, 4, Bytes(16, 1)}, salt, FixedKDF());
    // The pinned key is part of the file format: if this value changes, archives sealed with the
    // earlier schedule can no longer be opened.
    EXPECT_EQ(key.withUnsafeBytes([](std::span<const std::uint8_t> bytes) { return lowerHex(bytes); }),
              "43b22cbe6934c6501f7890d20ba4dcfa38c1d80b92e331e286fb153fe428416a");
}

TEST(ExportArchiveRoundTrip, Argon2idAtTheLowestAcceptedCostOpensWhatItSealed) {
    ArchiveFolders folders;
    const Argon2idKDF argon2;
    {
        // 19456 KiB is 19 MiB, with one iteration and one lane. The reader isn't told these costs;
        // it takes them from the header.
        ExportArchiveWriter writer(folders.destination, "pw", "g", stamp, ExportKDFCost{19456, 1, 1}, argon2,
                                   folders.staging);
        writer.append(richItem());
        writer.finish();
    }
    std::vector<ExportItem> read;
    ExportArchiveReader reader(folders.destination);
    EXPECT_EQ(reader.readItems("pw", argon2, [&](ExportItem&& item) { read.push_back(std::move(item)); }), 1);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0] == richItem());
    // Opens the file anew because the other reader has already read to its end.
    ExportArchiveReader wrong(folders.destination);
    try {
        wrong.readItems("Pw", argon2, [](ExportItem&&) {});
        ADD_FAILURE() << "a wrong password was accepted";
    } catch (const ExportArchiveError& error) {
        EXPECT_EQ(error.code(), ExportArchiveError::Code::wrongPasswordOrDamaged);
    }
}

} // namespace
} // namespace velmora
