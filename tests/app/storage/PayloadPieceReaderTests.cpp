#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/PayloadPieceReader.hpp"
#include "app/model/json/DecodingError.hpp"
#include "app/model/json/StreamedLongString.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/foundation/Base64.hpp"
#include "tests/app/crypto/CryptoTestSupport.hpp"
#include "tests/app/storage/StorageTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

// The text a Base64 string stands as in a record's JSON: "/" escaped, as the record writer writes it.
std::string escapedSlashes(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

// The decoder reads, fed in pieces of every size, what Base64::decode reads, and refuses what it refuses.
TEST(Base64PieceDecoderTest, ReadsInPiecesWhatTheWholeDecoderReads) {
    const Bytes picked = Random::bytes(301);
    const std::vector<std::string> texts = {
        "", "QQ==", "QUE=", "QUFB", Base64::encode(picked), escapedSlashes(Base64::encode(picked)),
        // Refused: padding in the middle, too much or too little of it, a length that is not a
        // multiple of 4, a character outside the alphabet, an escape other than "\/", a lone backslash.
        "QQ==QUFB", "Q===", "QQ=", "QUFBQ", "QU!B", "QU\\nB", "QUF\\", "QU-_"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        std::string unescaped;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '/') continue;
            unescaped += text[i];
        }
        const bool hasOtherEscape = unescaped.find('\\') != std::string::npos;
        const std::optional<Bytes> whole = hasOtherEscape ? std::nullopt : Base64::decode(unescaped);
        for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{5}, std::size_t{64}}) {
            SCOPED_TRACE(piece);
            Bytes read;
            Base64PieceDecoder decoder(
                [&read](std::span<const std::uint8_t> bytes) { read.insert(read.end(), bytes.begin(), bytes.end()); });
            bool refused = false;
            try {
                for (std::size_t at = 0; at < text.size(); at += piece)
                    decoder.feed(std::string_view(text).substr(at, piece));
                decoder.finish();
            } catch (const DecodingError&) {
                refused = true;
            }
            EXPECT_EQ(refused, !whole.has_value());
            if (whole && !refused) {
                EXPECT_EQ(read, *whole);
            }
        }
    }
}

// The splitter takes out the named member's string however the text is cut, and leaves the rest
// as a parser reads it; what it cannot split for sure it refuses rather than guess.
TEST(LongStringSplitterTest, TakesOutTheNamedStringAndRefusesWhatItCannotSplit) {
    struct Case {
        std::string text;
        std::optional<std::string> rest; // none: refused
        std::string taken;
    };
    const std::vector<Case> cases = {
        {R"({"a":1,"image":"QUFB","b":{"image":"x","c":["}",2]},"d":"\"image\""})",
         R"({"a":1,"image":"","b":{"image":"x","c":["}",2]},"d":"\"image\""})", "QUFB"},
        {R"( { "image" : "QU\/B" , "n" : null } )", R"({ "image" : "" , "n" : null } )", "QU\\/B"},
        {R"({"image":null,"t":"x"})", R"({"image":null,"t":"x"})", ""},
        {R"({"text":"only"})", R"({"text":"only"})", ""},
        {R"({"image":"QUFB","image":"QkJC"})", std::nullopt, ""},
        {R"({"im\u0061ge":"QUFB"})", std::nullopt, ""},
        {R"({"image":"QU\"FB"})", std::nullopt, ""},
        {R"({"image":"QUFB")", std::nullopt, ""},
        {R"({"image":"QUFB"} x)", std::nullopt, ""},
        {R"(["image","QUFB"])", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{1000}}) {
            SCOPED_TRACE(piece);
            LongStringSplitter splitter("image", nullptr);
            std::optional<std::string> rest;
            try {
                for (std::size_t at = 0; at < c.text.size(); at += piece)
                    splitter.feed(std::string_view(c.text).substr(at, piece));
                splitter.finish();
                rest = splitter.rest();
            } catch (const DecodingError&) {
            }
            EXPECT_EQ(rest, c.rest);
            // Where the string's text stood in what was fed.
            const std::string taken =
                rest && splitter.found()
                    ? c.text.substr(splitter.stringBegin(), splitter.stringEnd() - splitter.stringBegin())
                    : "";
            EXPECT_EQ(taken, c.taken);
        }
    }
}

struct PieceReaderFixture : ::testing::Test {
    PieceReaderFixture() { keys.active = SymmetricKey(Random::bytes(32)); }

    // Stores `data` sealed as the history seals it, with `change` applied to the record first and
    // `changeFile` to its file's text after.
    void store(const std::string& id, const ClipboardData& data, const std::function<void(EncryptedData&)>& change,
               const std::function<void(std::string&)>& changeFile) {
        const std::string encoded = data.encode();
        EncryptedData sealed =
            encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()));
        if (change) change(sealed);
        storage.run(storage.store.performDirectWrite(sealed, id));
        if (changeFile) {
            const auto path = storage.store.payloadFileOf(id);
            std::string text = fileText(path);
            changeFile(text);
            writeText(path, text);
        }
    }

    // The payload as the whole-record road reads it; none when that road fails.
    std::optional<ClipboardData> readWhole(const std::string& id) {
        try {
            const Bytes plain = encryption.decrypt(storage.store.readStoredPayload(id));
            return ClipboardData::decode(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    PayloadPieceReader::OpenInPieces opener() {
        return [this](const EncryptedData& header) { return encryption.pieceOpener(header); };
    }

    StorageFixture storage;
    FakeKeyProvider keys;
    EncryptionManager encryption{keys};
};

ClipboardData pictureData(std::size_t size) {
    ClipboardData data;
    data.contentTypes.insert(ClipboardContentType::image);
    data.image = Random::bytes(size);
    data.imageFormatRaw = "png";
    data.hasSensitiveData = false;
    return data;
}

// The reader gives what the whole-record road gives, or fails where it fails, or leaves the
// record to it; a record that fails never gives anything read from it.
TEST_F(PieceReaderFixture, ReadsWhatTheWholeRecordGivesAndFailsWhereItFails) {
    enum class Outcome { same, fails, leftWhole };
    ClipboardData text;
    text.contentTypes.insert(ClipboardContentType::text);
    text.text = std::string(200'000, 'w') + "/\"\\ end";
    struct Case {
        std::string id;
        ClipboardData data;
        std::function<void(EncryptedData&)> change;
        std::function<void(std::string&)> changeFile;
        Outcome outcome;
    };
    const auto ciphertextAt = [](std::string& file) { return file.find("\"ciphertext\":\"") + 14; };
    const std::vector<Case> cases = {
        {"good", pictureData(150'000), {}, {}, Outcome::same},
        {"without-picture", text, {}, {}, Outcome::same},
        {"bad-tag", pictureData(150'000), [](EncryptedData& e) { e.tag[3] ^= 1; }, {}, Outcome::fails},
        {"truncated",
         pictureData(150'000),
         {},
         [](std::string& file) { file.resize(file.size() / 2); },
         Outcome::fails},
        {"ciphertext-shortened",
         pictureData(150'000),
         {},
         [&](std::string& file) { file.erase(ciphertextAt(file) + 400, 4); },
         Outcome::fails},
        {"bad-base64",
         pictureData(150'000),
         {},
         [&](std::string& file) { file[ciphertextAt(file) + 401] = '!'; },
         Outcome::fails},
        {"other-key", pictureData(150'000), [](EncryptedData& e) { e.metadata.keyId = "other"; }, {}, Outcome::fails},
        {"other-algorithm",
         pictureData(150'000),
         [](EncryptedData& e) { e.metadata.algorithm = EncryptionAlgorithm::chacha20Poly1305; },
         {},
         Outcome::leftWhole},
    };
    keys.stored.emplace("other", SymmetricKey(Random::bytes(32)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        store(c.id, c.data, c.change, c.changeFile);
        const std::optional<ClipboardData> whole = readWhole(c.id);
        EXPECT_EQ(whole.has_value(), c.outcome != Outcome::fails);
        // Pieces that cut the picture's and the ciphertext's strings, and their escapes, anywhere.
        for (std::size_t piece : {std::size_t{13}, std::size_t{4096}, std::size_t{1} << 20}) {
            SCOPED_TRACE(piece);
            std::optional<ClipboardData> read;
            bool threw = false;
            try {
                read = PayloadPieceReader::read(storage.store, c.id, opener(), {.pieceSize = piece, .smallestFile = 0});
            } catch (const std::exception&) {
                threw = true;
            }
            switch (c.outcome) {
            case Outcome::same:
                ASSERT_TRUE(read.has_value());
                ASSERT_TRUE(whole.has_value());
                EXPECT_EQ(read->encode(), whole->encode());
                EXPECT_EQ(read->image, c.data.image);
                break;
            case Outcome::fails:
                EXPECT_TRUE(threw);
                EXPECT_FALSE(read.has_value());
                break;
            case Outcome::leftWhole:
                EXPECT_FALSE(threw);
                EXPECT_FALSE(read.has_value());
                break;
            }
        }
    }
    // A small file is left to the whole read, and a missing one fails as the store fails it.
    store("small", pictureData(1000), {}, {});
    EXPECT_EQ(PayloadPieceReader::read(storage.store, "small", opener()), std::nullopt);
    EXPECT_THROW(PayloadPieceReader::read(storage.store, "missing", opener()), StorageError);
}

} // namespace
} // namespace velmora::testing
