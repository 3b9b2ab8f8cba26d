/*
 * Feeds whole, cut, altered and oversized export archives to ExportArchiveReader and checks which
 * error comes back, how many items arrived before it and how much was asked of the byte source.
 * Many tests let makeArchive write a real archive in temporary folders, change its bytes at
 * offsets from chunkStarts, and run the result through readBytes or readBounded. Those two keep
 * the error next to the ids delivered so far, which tells a failure in the first chunk from a
 * later one. CountingSource and GeneratedSource record the requests made of them, to show that
 * records are streamed and not loaded whole.
 */
#include "ExportTestSupport.hpp"

#include "core/export/ExportArchiveError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace velmora {
namespace {

using exporttest::bytesOf;
using exporttest::FastPasswordKDF;

// 1700000000 is 2023-11-14T22:13:20Z, the second that the handwritten headers and records below
// name too; the extra half gives the written archives a fractional time.
const Date madeAt = Date::fromTimeIntervalSince1970(1700000000.5);

// An archive's bytes with the offsets at which tests cut and change it. Sealing n items gives n +
// 1 entries in chunkStarts, because the end record has a chunk of its own; for a plain archive the
// list stays empty.
struct Archive {
    Bytes bytes;
    std::size_t bodyStart = 0;            // first byte after the header's line feed
    std::vector<std::size_t> chunkStarts;  // sealed only: offset of each chunk's length
};

// `items` items "id-N" with the text "text N", each changed by `shape` when one is given.
Archive makeArchive(int items, std::optional<std::string_view> password,
                    const std::function<void(int, ExportItem&)>& shape = {}) {
    exporttest::ArchiveFolders folders;
    FastPasswordKDF kdf;
    Archive archive;
    {
        // The writer has a scope of its own, so it is finished and destroyed before the file is
        // read back.
        ExportArchiveWriter writer(folders.destination, password, "test", madeAt, kdf, folders.staging);
        for (int i = 0; i < items; ++i) {
            ExportItem item("id-" + std::to_string(i), "captured", madeAt, false);
            item.text = "text " + std::to_string(i);
            // Runs after the default text is set, so a shape can replace or clear that text, and
            // before append, so the change reaches the archive.
            if (shape) shape(i, item);
            writer.append(item);
        }
        archive.bodyStart = writer.headerLine().size() + 1;
        writer.finish();
    }
    archive.bytes = exporttest::readAll(folders.destination);
    if (password) {
        // Each chunk is a 4-byte big-endian length followed by that many bytes. A chunk at offset
        // 300 with the length bytes 00 00 00 28 holds 40 bytes, so the next one starts at 300 + 4
        // + 40 = 344. The walk relies on a finished, well-formed file and checks no bounds itself.
        for (std::size_t at = archive.bodyStart; at < archive.bytes.size();) {
            archive.chunkStarts.push_back(at);
            // The bytes are widened to size_t before the shift; as plain ints, a top byte of 0x80
            // or more would be shifted into the sign bit.
            const std::size_t length = (std::size_t{archive.bytes[at]} << 24) | (std::size_t{archive.bytes[at + 1]} << 16) |
                                       (std::size_t{archive.bytes[at + 2]} << 8) | archive.bytes[at + 3];
            at += 4 + length;
        }
    }
    return archive;
}

// What one read produced. After an error, count keeps its -1, which can't be mistaken for the 0 of
// an archive without items.
struct Outcome {
    std::optional<ExportArchiveError> error;
    std::vector<std::string> delivered;
    std::int64_t count = -1;
};

Outcome readBytes(const Bytes& bytes, std::optional<std::string_view> password) {
    Outcome outcome;
    FastPasswordKDF kdf;
    // The reader is constructed inside the try because its constructor already parses the header,
    // so header and body errors end up in the same field. An exception of another type isn't
    // caught here and fails the calling test.
    try {
        ExportArchiveReader reader(std::make_unique<DataByteSource>(bytes));
        // Ids are collected as they are handed over, so those delivered before an error remain in
        // the outcome.
        outcome.count = reader.readItems(password, kdf, [&](ExportItem&& item) { outcome.delivered.push_back(item.id); });
    } catch (const ExportArchiveError& error) {
        outcome.error = error;
    }
    return outcome;
}

// Inserts before offset `at`; an offset equal to the size appends, which is how the trailing-byte
// cases are made.
Bytes withText(const Bytes& bytes, std::size_t at, std::string_view inserted) {
    Bytes changed = bytes;
    changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
    return changed;
}

// Keeps the first `size` bytes. The size must not be larger than the input, or the end iterator
// would lie outside it.
Bytes cut(const Bytes& bytes, std::size_t size) { return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)); }

// Changes a single bit and keeps the length. In ASCII 0x20 switches the case of a letter: 'e'
// (0x65) becomes 'E' (0x45), while '{' (0x7B) becomes '['.
Bytes flipped(const Bytes& bytes, std::size_t at) {
    Bytes changed = bytes;
    changed[at] ^= 0x20;
    return changed;
}

using Code = ExportArchiveError::Code;

// The expected code depends on where the damage sits. If chunk 0 doesn't open, a wrong password
// and damage look alike, so the error names both; once chunk 0 has opened, the password is proven
// and a later chunk that fails is reported as damaged.
TEST(ExportArchiveReader, DamagedSealedArchivesAreRefusedWithTheirError) {
    const Archive archive = makeArchive(2, "pw");
    // Two items and the end record. The offsets chunk[0] to chunk[2] used below depend on this
    // count, so the test stops here if it differs.
    ASSERT_EQ(archive.chunkStarts.size(), 3u);
    const auto& b = archive.bytes;
    const auto chunk = archive.chunkStarts;
    const std::size_t headerEnd = archive.bodyStart - 1;
    const std::string headerText(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(headerEnd));
    // The match starts at the opening quote, so 1 further is the 't' and 2 further the 'e'. The
    // header remains valid JSON with another generator, and the case below shows that the change
    // is still noticed when chunk 0 is opened.
    const std::size_t generatorAt = headerText.find("\"test\"") + 2;  // "test" becomes "tEst"
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<std::string_view> password;
        Code code;
        std::size_t delivered;
    };
    // An offset of 10 into a chunk lies past the 4 length bytes, so those flips hit sealed content
    // and leave the length intact. Cutting at chunk[1] + 2 leaves half a length; cutting at
    // chunk[2] + 9 leaves 5 bytes of the end record's chunk. Without the end record, the second
    // item becomes the final chunk though it wasn't sealed as the last one, so it isn't delivered
    // and the count is 1.
    const std::vector<Case> cases = {
        {"wrong password", b, "Pw", Code::wrongPasswordOrDamaged, 0},
        {"white space added to the header", withText(b, headerEnd, " "), "pw", Code::wrongPasswordOrDamaged, 0},
        {"header byte flipped, still JSON", flipped(b, generatorAt), "pw", Code::wrongPasswordOrDamaged, 0},
        {"header byte flipped, no longer JSON", flipped(b, 0), "pw", Code::notAnExport, 0},
        {"flipped byte in the first item", flipped(b, chunk[0] + 10), "pw", Code::wrongPasswordOrDamaged, 0},
        {"flipped byte in the second item", flipped(b, chunk[1] + 10), "pw", Code::damaged, 1},
        {"flipped byte in the end record", flipped(b, chunk[2] + 10), "pw", Code::damaged, 2},
        {"end record missing", cut(b, chunk[2]), "pw", Code::damaged, 1},
        {"only the header", cut(b, chunk[0]), "pw", Code::cutShort, 0},
        {"cut inside a length", cut(b, chunk[1] + 2), "pw", Code::cutShort, 1},
        {"cut inside a chunk", cut(b, chunk[2] + 9), "pw", Code::cutShort, 2},
        {"trailing byte", withText(b, b.size(), "\n"), "pw", Code::damaged, 2},
        {"chunks swapped", [&] {
             // Puts chunk 1 before chunk 0 with both unchanged. The chunk number is part of the
             // nonce, so an intact chunk in the wrong place doesn't open; as this happens at
             // position 0, the error is the one for chunk 0.
             Bytes swapped(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(chunk[0]));
             swapped.insert(swapped.end(), b.begin() + static_cast<std::ptrdiff_t>(chunk[1]), b.begin() + static_cast<std::ptrdiff_t>(chunk[2]));
             swapped.insert(swapped.end(), b.begin() + static_cast<std::ptrdiff_t>(chunk[0]), b.begin() + static_cast<std::ptrdiff_t>(chunk[1]));
             swapped.insert(swapped.end(), b.begin() + static_cast<std::ptrdiff_t>(chunk[2]), b.end());
             return swapped;
         }(), "pw", Code::wrongPasswordOrDamaged, 0},
    };
    for (const auto& c : cases) {
        const Outcome outcome = readBytes(c.bytes, c.password);
        // An assertion that ends the test, since the next line dereferences the error.
        ASSERT_TRUE(outcome.error) << c.name;
        EXPECT_EQ(outcome.error->code(), c.code) << c.name << ": " << outcome.error->what();
        // Items from chunks that opened before the damage are still delivered, so a caller can
        // receive records from an archive that fails later.
        EXPECT_EQ(outcome.delivered.size(), c.delivered) << c.name;
    }
    // The unchanged bytes must read to the end with the same password; otherwise the failures
    // above could have causes other than the changes made.
    const Outcome whole = readBytes(b, "pw");
    EXPECT_FALSE(whole.error);
    EXPECT_EQ(whole.count, 2);
    EXPECT_EQ(whole.delivered, (std::vector<std::string>{"id-0", "id-1"}));
}

// With no items the end record is chunk 0. A byte after it means it is no longer the final chunk,
// so it fails to open with the error for chunk 0 and not with the `damaged` that the same extra
// byte gives after two items.
TEST(ExportArchiveReader, OnlyAnEndChunkWithAByteAppendedFailsOnChunkZero) {
    const Archive archive = makeArchive(0, "pw");
    EXPECT_EQ(readBytes(withText(archive.bytes, archive.bytes.size(), "x"), "pw").error->code(), Code::wrongPasswordOrDamaged);
    EXPECT_EQ(readBytes(archive.bytes, "pw").count, 0);
}

TEST(ExportArchiveReader, ChunkLengthsAreBoundedBeforeAnythingIsRead) {
    const Archive archive = makeArchive(1, "pw");
    // Keeps the real header and follows it with a made-up chunk length and 20 zero bytes.
    const auto withLength = [&](std::uint32_t length) {
        Bytes changed = cut(archive.bytes, archive.bodyStart);
        // Writes the highest byte first: 268435473 becomes 10 00 00 11. The shift has to be
        // signed, as the loop ends when it drops from 0 to -8.
        for (int shift = 24; shift >= 0; shift -= 8) changed.push_back(static_cast<std::uint8_t>(length >> shift));
        // 20 bytes are more than the 15 declared in the first check, so that refusal comes from
        // the length itself and not from missing data.
        changed.resize(changed.size() + 20, 0);
        return changed;
    };
    // A chunk ends in a 16-byte tag, so 15 can't be a whole chunk.
    EXPECT_EQ(readBytes(withLength(15), "pw").error->code(), Code::damaged);
    // 268435472, which is 2^28 + 16, is the largest length accepted, and this is one more. The
    // last check below uses the limit itself: it passes the length test and fails only because the
    // bytes run out, hence cutShort.
    EXPECT_EQ(readBytes(withLength(268435473u), "pw").error->code(), Code::recordTooLarge);
    EXPECT_EQ(readBytes(withLength(0xFFFFFFFFu), "pw").error->code(), Code::recordTooLarge);
    EXPECT_EQ(readBytes(withLength(268435472u), "pw").error->code(), Code::cutShort);
}

// The constructor reads and judges the first line, so each case must throw before readItems is
// called.
TEST(ExportArchiveReader, FirstLinesThatAreNotAnAcceptableHeader) {
    // Starts with a comma because it continues an object that already holds the format and, in
    // some cases, the version.
    const std::string rest = R"(,"encryption":"none","exportedAt":"2023-11-14T22:13:20Z","generator":"g"})";
    // Longer than the 65536 bytes a header line may have, so the search for a line feed has to
    // give up at the bound.
    const Bytes noFeed(70000, 'a');
    struct Case {
        const char* name;
        Bytes bytes;
        Code code;
        std::int64_t version;
    };
    // The order of the checks shows in the codes. A wrong or missing format word or version means
    // notAnExport; a version other than 1 is reported before the remaining fields are judged, so
    // the unreadable exportedAt in that case doesn't matter; only then do missing fields give
    // `damaged` and unknown values unsupportedParameters.
    const std::vector<Case> cases = {
        {"empty input", {}, Code::notAnExport, 0},
        {"random bytes without a line feed", noFeed, Code::notAnExport, 0},
        {"another format", bytesOf(R"({"format":"other","version":1)" + rest + "\n"), Code::notAnExport, 0},
        {"format word in capitals", bytesOf(R"({"format":"Velmora-Export","version":1)" + rest + "\n"), Code::notAnExport, 0},
        {"no version", bytesOf(R"({"format":"velmora-export")" + rest + "\n"), Code::notAnExport, 0},
        {"not JSON", bytesOf("hello\n"), Code::notAnExport, 0},
        {"version 2, the rest unreadable", bytesOf(R"({"format":"velmora-export","version":2,"exportedAt":5})" "\n"),
         Code::unsupportedVersion, 2},
        {"header incomplete", bytesOf(R"({"format":"velmora-export","version":1,"encryption":"none"})" "\n"), Code::damaged, 0},
        {"unknown encryption", bytesOf(R"({"format":"velmora-export","version":1,"encryption":"rot13","exportedAt":"2023-11-14T22:13:20Z","generator":"g"})" "\n"),
         Code::unsupportedParameters, 0},
        {"cost over the bounds", bytesOf(R"({"cipher":"aes-256-gcm-stream","encryption":"password","exportedAt":"2023-11-14T22:13:20Z",)"
                                 R"("fileSalt":"AAAAAAAAAAAAAAAAAAAAAA==","format":"velmora-export","generator":"g",)"
                                 R"("kdf":{"algorithm":"argon2id","iterations":10,"memoryKiB":1048577,"parallelism":4,)"
                                 R"("salt":"AAAAAAAAAAAAAAAAAAAAAA=="},"version":1})" "\n"),
         Code::unsupportedParameters, 0},
    };
    for (const auto& c : cases) {
        try {
            ExportArchiveReader reader(std::make_unique<DataByteSource>(c.bytes));
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const ExportArchiveError& error) {
            EXPECT_EQ(error.code(), c.code) << c.name;
            // The error carries a version number only for unsupportedVersion; in the other cases
            // it is 0.
            EXPECT_EQ(error.version(), c.version) << c.name;
        }
    }
}

TEST(ExportArchiveReader, TheHeaderLineMayBeExactly64KiB) {
    const std::string head = R"({"encryption":"none","exportedAt":"2023-11-14T22:13:20Z","format":"velmora-export","generator":")";
    const std::string tail = R"(","version":1})";
    // Pads the generator so that the line has exactly `size` bytes without its line feed. The size
    // must be at least that of head and tail together, as the subtraction is unsigned.
    const auto header = [&](std::size_t size) { return head + std::string(size - head.size() - tail.size(), 'g') + tail; };
    // The leading line feed ends the header, so it doesn't count towards the 64 KiB.
    const std::string end = "\n{\"items\":0,\"type\":\"end\"}\n";
    EXPECT_EQ(readBytes(bytesOf(header(65536) + end), std::nullopt).count, 0);
    EXPECT_EQ(readBytes(bytesOf(header(65537) + end), std::nullopt).error->code(), Code::notAnExport);
}

// Puts handwritten bodies behind a header that the writer produced. Items are delivered line by
// line, so an error in the end record, such as a wrong count, appears only after the items before
// it have been handed over.
TEST(ExportArchiveReader, PlainBodiesAreReadLineByLine) {
    const Archive archive = makeArchive(2, std::nullopt);
    const std::string text(archive.bytes.begin(), archive.bytes.end());
    const std::string header = text.substr(0, archive.bodyStart);
    const std::string item = R"({"createdAt":"2023-11-14T22:13:20Z","id":"a","kind":"captured","pinned":false,"type":"item"})";
    struct Case {
        const char* name;
        std::string body;
        // Empty when the body must be read without an error.
        std::optional<Code> code;
        std::size_t delivered;
    };
    // A final line feed may be missing and lines may end in CR LF, but an empty line is a damaged
    // record, even after the end record. A plain body without an end record is cutShort, whereas a
    // sealed archive that loses its end chunk is `damaged`.
    const std::vector<Case> cases = {
        {"as written", text.substr(archive.bodyStart), std::nullopt, 2},
        {"no final line feed", item + "\n{\"items\":1,\"type\":\"end\"}", std::nullopt, 1},
        {"carriage returns", item + "\r\n{\"items\":1,\"type\":\"end\"}\r\n", std::nullopt, 1},
        {"extra line feed", item + "\n{\"items\":1,\"type\":\"end\"}\n\n", Code::damaged, 1},
        {"no end record", item + "\n", Code::cutShort, 1},
        {"count too high", item + "\n{\"items\":2,\"type\":\"end\"}\n", Code::countMismatch, 1},
        {"unknown type", R"({"type":"note"})" "\n{\"items\":0,\"type\":\"end\"}\n", Code::damaged, 0},
        {"empty line", "\n{\"items\":0,\"type\":\"end\"}\n", Code::damaged, 0},
        {"record after the end", "{\"items\":0,\"type\":\"end\"}\n" + item + "\n", Code::damaged, 0},
        {"item missing a field", R"({"id":"a","kind":"captured","pinned":false,"type":"item"})" "\n", Code::damaged, 0},
    };
    for (const auto& c : cases) {
        const Outcome outcome = readBytes(bytesOf(header + c.body), std::nullopt);
        EXPECT_EQ(outcome.error.has_value(), c.code.has_value()) << c.name;
        // Both sides are checked because the line above is only an expectation and lets the test
        // go on after a mismatch.
        if (outcome.error && c.code) {
            EXPECT_EQ(outcome.error->code(), *c.code) << c.name;
        }
        EXPECT_EQ(outcome.delivered.size(), c.delivered) << c.name;
    }
}

TEST(ExportArchiveReader, PasswordsAreCheckedBeforeReadingBeginsAndMayBeRetried) {
    const Archive plain = makeArchive(1, std::nullopt);
    // Even an empty password gets this answer, so whether the archive is sealed is decided before
    // the password is looked at.
    EXPECT_EQ(readBytes(plain.bytes, "").error->code(), Code::notPasswordProtected);
    EXPECT_EQ(readBytes(plain.bytes, "pw").error->code(), Code::notPasswordProtected);

    // "none" with stray password keys is still a plain archive.
    std::string text(plain.bytes.begin(), plain.bytes.end());
    // Position 1 is just behind the opening brace, and the inserted text ends in a comma, so the
    // header remains valid JSON.
    text.insert(1, R"("kdf":{"algorithm":"x","iterations":0,"memoryKiB":0,"parallelism":0,"salt":""},)");
    EXPECT_EQ(readBytes(bytesOf(text), "pw").error->code(), Code::notPasswordProtected);
    EXPECT_EQ(readBytes(bytesOf(text), std::nullopt).count, 1);

    const Archive sealed = makeArchive(2, "pw");
    FastPasswordKDF kdf;
    ExportArchiveReader reader(std::make_unique<DataByteSource>(sealed.bytes));
    EXPECT_TRUE(reader.header().isEncrypted());
    // Each call uses the same reader, so this also checks that a refused password consumes nothing
    // of the body. The `damaged` at the end stands for a read that raised no error; it differs
    // from both codes expected below.
    const auto codeOf = [&](std::optional<std::string_view> password, const PasswordKDF& passwordKDF) {
        try {
            reader.readItems(password, passwordKDF, [](ExportItem&&) {});
        } catch (const ExportArchiveError& error) {
            return error.code();
        }
        return Code::damaged;
    };
    EXPECT_EQ(codeOf(std::nullopt, kdf), Code::passwordRequired);
    EXPECT_EQ(codeOf("", kdf), Code::emptyPassword);
    // Both refusals happen before the key derivation, which is the costly step.
    EXPECT_EQ(kdf.calls, 0);
    // An error from the key derivation comes through with its own type, and the reader can still
    // be used: the next call reads both items from the start.
    EXPECT_THROW(reader.readItems("pw", exporttest::FailingPasswordKDF(), [](ExportItem&&) {}), AccountCryptoError);
    std::vector<std::string> ids;
    EXPECT_EQ(reader.readItems("pw", kdf, [&](ExportItem&& item) { ids.push_back(item.id); }), 2);
    EXPECT_EQ(ids, (std::vector<std::string>{"id-0", "id-1"}));
}

TEST(ExportArchiveReader, TheHandlersErrorStopsReadingUnchanged) {
    const Archive archive = makeArchive(3, "pw");
    FastPasswordKDF kdf;
    ExportArchiveReader reader(std::make_unique<DataByteSource>(archive.bytes));
    int seen = 0;
    EXPECT_THROW(reader.readItems("pw", kdf,
                                  [&](ExportItem&&) {
                                      // Thrown from inside the handler at the second of three
                                      // items. The type has nothing to do with the archive errors,
                                      // so catching it outside shows that the reader doesn't wrap
                                      // it.
                                      if (++seen == 2) throw std::out_of_range("stop");
                                  }),
                 std::out_of_range);
    // The third item is not delivered after the throw.
    EXPECT_EQ(seen, 2);
}

// Counts what the reader asks of its source.
class CountingSource final : public ExportByteSource {
public:
    // The reader takes ownership of the source, so the counters are references to variables of the
    // test. These must outlive the reader, and `consumed` must start at 0 because it is also the
    // read position.
    CountingSource(Bytes data, std::size_t& consumed, std::size_t& smallestRequest)
        : data_(std::move(data)), consumed_(consumed), smallestRequest_(smallestRequest) {}
    Bytes read(std::size_t count) override {
        smallestRequest_ = std::min(smallestRequest_, count);
        // Near the end a read returns fewer bytes than asked for, and after the end none.
        const std::size_t taken = std::min(count, data_.size() - consumed_);
        Bytes bytes(data_.begin() + static_cast<std::ptrdiff_t>(consumed_),
                    data_.begin() + static_cast<std::ptrdiff_t>(consumed_ + taken));
        consumed_ += taken;
        return bytes;
    }

private:
    Bytes data_;
    std::size_t& consumed_;
    std::size_t& smallestRequest_;
};

TEST(ExportArchiveReader, ItemsArriveWhileTheSourceIsStillBeingRead) {
    for (const bool sealed : {false, true}) {
        exporttest::ArchiveFolders folders;
        FastPasswordKDF kdf;
        // The type is spelled out because a string literal and nullopt have no common type for the
        // conditional operator.
        const std::optional<std::string_view> password = sealed ? std::optional<std::string_view>("pw") : std::nullopt;
        {
            ExportArchiveWriter writer(folders.destination, password, "g", madeAt, kdf, folders.staging);
            for (int i = 0; i < 40; ++i) {
                ExportItem item("id", "captured", madeAt, false);
                item.rtf = Bytes(50000, static_cast<std::uint8_t>(i));
                writer.append(item);
            }
            writer.finish();
        }
        const Bytes bytes = exporttest::readAll(folders.destination);
        std::size_t consumed = 0;
        // Starts at the maximum so that the first request replaces it.
        std::size_t smallest = SIZE_MAX;
        ExportArchiveReader reader(std::make_unique<CountingSource>(bytes, consumed, smallest));
        std::vector<std::size_t> consumedAtItem;
        // The handler notes how far the source had been read when each item arrived. A reader that
        // loaded the whole file first would show the full size for every item.
        EXPECT_EQ(reader.readItems(password, kdf, [&](ExportItem&&) { consumedAtItem.push_back(consumed); }), 40);
        ASSERT_EQ(consumedAtItem.size(), 40u);
        // Each record is handed on when little more than it has been read.
        for (std::size_t i = 0; i < consumedAtItem.size(); ++i) {
            // 50000 bytes take 66668 characters in base64, so 67000 covers a record with its other
            // fields; the rest allows for reading ahead. For item 0 the limit is 67000 + 196608 +
            // 1000 = 264608 bytes.
            EXPECT_LT(consumedAtItem[i], (i + 1) * 67000 + 3 * 65536 + 1000) << i;
        }
        EXPECT_LT(consumedAtItem.front(), bytes.size() / 10);
        // No request is smaller than one full read, so short pieces such as the 4-byte chunk
        // lengths are served from the buffer.
        EXPECT_GE(smallest, BufferedInput::readSize);
    }
}

TEST(ExportArchiveReader, BufferedLinesHonourTheirBound) {
    BufferedInput input(std::make_unique<DataByteSource>(bytesOf("abcd\nabcde\nxyz")));
    // The bound counts the line without its line feed, so four characters just fit and the five of
    // the next line are refused.
    EXPECT_EQ(input.line(4), bytesOf("abcd"));
    try {
        input.line(4);
        ADD_FAILURE() << "an overlong line was returned";
    } catch (const ExportArchiveError& error) {
        EXPECT_EQ(error.code(), Code::recordTooLarge);
    }
    // Uses a fresh input, since the one above stopped in the middle of a line. The last line is
    // returned although no line feed follows it; after that, both line and bytes report the end
    // with an empty result.
    BufferedInput rest(std::make_unique<DataByteSource>(bytesOf("ab\nxyz")));
    EXPECT_EQ(rest.line(4), bytesOf("ab"));
    EXPECT_EQ(rest.line(4), bytesOf("xyz"));
    EXPECT_FALSE(rest.line(4));
    EXPECT_FALSE(rest.bytes(1));

    const Bytes larger = bytesOf("0123456789");
    // The slice covers "23456", so the second read gets the remaining two bytes and not the ones
    // that follow in the larger buffer.
    DataByteSource slice(std::span<const std::uint8_t>(larger).subspan(2, 5));
    EXPECT_EQ(slice.read(3), bytesOf("234"));
    EXPECT_EQ(slice.read(100), bytesOf("56"));
    EXPECT_TRUE(slice.read(100).empty());
}

// Three items, the middle one `bigBytes` of rtf; each chunk's offset as in makeArchive.
Archive archiveWithABigRecord(std::optional<std::string_view> password, std::size_t bigBytes) {
    return makeArchive(3, password, [bigBytes](int i, ExportItem& item) {
        if (i != 1) return;
        // Without the text the record matches the one that the bound test encodes separately to
        // learn its size.
        item.text.reset();
        item.rtf = Bytes(bigBytes, 0x5A);
    });
}

struct BoundOutcome {
    std::optional<ExportArchiveError> error;
    std::vector<std::string> delivered;
    std::vector<std::size_t> passedOver;
    std::int64_t count = -1;
};

// Does what readBytes does, but with a limit on the record size, and also collects the size of
// each record that was passed over.
BoundOutcome readBounded(const Bytes& bytes, std::optional<std::string_view> password, std::size_t bound) {
    BoundOutcome outcome;
    FastPasswordKDF kdf;
    ExportArchiveReader::RecordBound recordBound;
    recordBound.maxBytes = bound;
    recordBound.passedOver = [&](std::size_t size) { outcome.passedOver.push_back(size); };
    try {
        ExportArchiveReader reader(std::make_unique<DataByteSource>(bytes));
        outcome.count = reader.readItems(
            password, kdf, [&](ExportItem&& item) { outcome.delivered.push_back(item.id); }, recordBound);
    } catch (const ExportArchiveError& error) {
        outcome.error = error;
    }
    return outcome;
}

TEST(ExportArchiveReader, ARecordOverTheCallersBoundIsPassedOverAndCounted) {
    ExportItem big("id-1", "captured", madeAt, false);
    big.rtf = Bytes(300'000, 0x5A);
    // The same item encoded on its own gives the exact record size, so the cases can sit on either
    // side of the limit. The id, kind, date and rtf must stay equal to those of
    // archiveWithABigRecord.
    const std::size_t recordBytes = ExportArchive::encodeItemRecord(big).size();
    for (const bool sealed : {false, true}) {
        const std::optional<std::string_view> password = sealed ? std::optional<std::string_view>("pw") : std::nullopt;
        const Archive archive = archiveWithABigRecord(password, 300'000);
        struct Case {
            std::size_t bound;
            std::vector<std::string> delivered;
            std::vector<std::size_t> passedOver;
        };
        // A record as large as the bound is still delivered; with one byte less it is passed over.
        // The size reported is that of the record alone, so it is the same for plain and sealed
        // archives and leaves out the tag.
        const std::vector<Case> cases = {
            {recordBytes, {"id-0", "id-1", "id-2"}, {}},
            {recordBytes - 1, {"id-0", "id-2"}, {recordBytes}},
            {1000, {"id-0", "id-2"}, {recordBytes}},
        };
        for (const auto& c : cases) {
            const BoundOutcome outcome = readBounded(archive.bytes, password, c.bound);
            EXPECT_FALSE(outcome.error) << sealed << " " << c.bound;
            // A record passed over still counts, because the total is compared with the number in
            // the end record.
            EXPECT_EQ(outcome.count, 3) << sealed << " " << c.bound;
            EXPECT_EQ(outcome.delivered, c.delivered) << sealed << " " << c.bound;
            EXPECT_EQ(outcome.passedOver, c.passedOver) << sealed << " " << c.bound;
        }
    }
}

TEST(ExportArchiveReader, APassedOverChunkIsStillAuthenticatedAndMustBeWhole) {
    const Archive archive = archiveWithABigRecord("pw", 300'000);
    ASSERT_EQ(archive.chunkStarts.size(), 4u);
    // Here the oversized record is chunk 0, so a wrong password has to be noticed in a chunk whose
    // content is never delivered. Only the bytes are used, so the offsets are left empty.
    const Archive bigFirst = [] {
        exporttest::ArchiveFolders folders;
        FastPasswordKDF kdf;
        ExportArchiveWriter writer(folders.destination, std::string_view("pw"), "test", madeAt, kdf, folders.staging);
        ExportItem item("id-0", "captured", madeAt, false);
        item.rtf = Bytes(300'000, 1);
        writer.append(item);
        writer.finish();
        return Archive{exporttest::readAll(folders.destination), 0, {}};
    }();
    const auto& b = archive.bytes;
    const auto chunk = archive.chunkStarts;
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<std::string_view> password;
        Code code;
        std::size_t delivered;
    };
    // chunk[1] + 200'000 lies inside the 300'000-byte record, and chunk[2] - 3 lies in the last 16
    // bytes of the same chunk, its tag.
    const std::vector<Case> cases = {
        {"wrong password, the first record passed over", bigFirst.bytes, "Pw", Code::wrongPasswordOrDamaged, 0},
        {"flipped byte in the passed-over record", flipped(b, chunk[1] + 200'000), "pw", Code::damaged, 1},
        {"flipped byte in its tag", flipped(b, chunk[2] - 3), "pw", Code::damaged, 1},
        {"cut inside the passed-over record", cut(b, chunk[1] + 200'000), "pw", Code::cutShort, 1},
        {"cut inside its tag", cut(b, chunk[2] - 3), "pw", Code::cutShort, 1},
        {"cut after it", cut(b, chunk[2]), "pw", Code::damaged, 1},
    };
    for (const auto& c : cases) {
        const BoundOutcome outcome = readBounded(c.bytes, c.password, 1000);
        ASSERT_TRUE(outcome.error) << c.name;
        EXPECT_EQ(outcome.error->code(), c.code) << c.name << ": " << outcome.error->what();
        EXPECT_EQ(outcome.delivered.size(), c.delivered) << c.name;
        // A size is reported only after the whole chunk has been authenticated, so none of these
        // cases may report one.
        EXPECT_TRUE(outcome.passedOver.empty()) << c.name;
    }
    EXPECT_EQ(readBounded(bigFirst.bytes, "pw", 1000).passedOver.size(), 1u);
}

// Serves `head`, then `length` bytes of `filler`, then `tail`, making each read as it is asked
// for: a record of any size costs it nothing. Notes the largest request and, when given a
// look-out, calls it before each read.
class GeneratedSource final : public ExportByteSource {
public:
    GeneratedSource(std::string head, std::size_t length, std::uint8_t filler, std::string tail)
        : head_(std::move(head)), length_(length), filler_(filler), tail_(std::move(tail)) {}

    Bytes read(std::size_t count) override {
        largestRequest = std::max(largestRequest, count);
        // Called before any bytes are made, so it sees the reader's state at the moment of the
        // request.
        if (lookOut) lookOut();
        Bytes bytes;
        // Each turn takes from one part only, and a request may span several. With "first\n" as
        // head, a read of 10 from the start takes 6 bytes of head and then 4 of filler. A short
        // result means the tail is used up.
        while (bytes.size() < count && at_ < head_.size() + length_ + tail_.size()) {
            const std::size_t want = count - bytes.size();
            if (at_ < head_.size()) {
                const std::size_t n = std::min(want, head_.size() - at_);
                bytes.insert(bytes.end(), head_.begin() + static_cast<std::ptrdiff_t>(at_),
                             head_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
                at_ += n;
            } else if (at_ < head_.size() + length_) {
                const std::size_t n = std::min(want, head_.size() + length_ - at_);
                bytes.resize(bytes.size() + n, filler_);
                at_ += n;
            } else {
                const std::size_t from = at_ - head_.size() - length_;
                const std::size_t n = std::min(want, tail_.size() - from);
                bytes.insert(bytes.end(), tail_.begin() + static_cast<std::ptrdiff_t>(from),
                             tail_.begin() + static_cast<std::ptrdiff_t>(from + n));
                at_ += n;
            }
        }
        served += bytes.size();
        return bytes;
    }

    // Public, because tests keep a raw pointer to the source after handing its ownership to the
    // reader.
    std::size_t largestRequest = 0;
    std::size_t served = 0;
    std::function<void()> lookOut;

private:
    std::string head_;
    std::size_t length_;
    std::uint8_t filler_;
    std::string tail_;
    // Position across head, filler and tail counted as one stream; it never passes the sum of
    // their lengths.
    std::size_t at_ = 0;
};

constexpr std::size_t twoHundredMB = 200'000'000;

std::string plainHeaderLine() {
    ExportHeader header;
    header.format = "velmora-export";
    header.version = 1;
    header.encryption = "none";
    header.exportedAt = madeAt;
    header.generator = "another program";
    return ExportArchive::encodeHeader(header) + "\n";
}

TEST(ExportArchiveReader, ALineOverItsHoldIsStreamedPastWithoutBeingHeld) {
    // A 200 MB line between two short ones, read with 1 MiB held at most.
    auto owned = std::make_unique<GeneratedSource>("first\n", twoHundredMB, 'a', "\nlast");
    // Stays valid as long as `input` owns the source.
    GeneratedSource* source = owned.get();
    BufferedInput input(std::move(owned));
    constexpr std::size_t hold = 1 << 20;
    std::size_t mostHeld = 0;
    // Measures the buffer at every request, so growth in the middle of the long line is seen too.
    source->lookOut = [&] { mostHeld = std::max(mostHeld, input.heldCapacity()); };

    EXPECT_EQ(input.line(ExportArchive::maxRecordBytes, hold)->bytes, bytesOf("first"));
    const auto big = input.line(ExportArchive::maxRecordBytes, hold);
    ASSERT_TRUE(big);
    // The exact length of the line, without its line feed.
    EXPECT_EQ(big->passedOver, twoHundredMB);
    EXPECT_TRUE(big->bytes.empty());
    const auto last = input.line(ExportArchive::maxRecordBytes, hold);
    EXPECT_EQ(last->bytes, bytesOf("last"));
    EXPECT_FALSE(last->passedOver);
    EXPECT_FALSE(input.line(ExportArchive::maxRecordBytes, hold));

    // The 11 extra bytes are "first\n" (6) and "\nlast" (5), so everything was read exactly once.
    EXPECT_EQ(source->served, twoHundredMB + 11);
    EXPECT_LE(source->largestRequest, BufferedInput::largestRead);
    EXPECT_LE(mostHeld, 4 * hold);

    // The format's own bound still refuses, as soon as the line passes it.
    BufferedInput overlong(std::make_unique<GeneratedSource>("", ExportArchive::maxRecordBytes + 1, 'a', "\n"));
    try {
        // Two limits apply: a line over `hold` is passed over, but one over maxRecordBytes is an
        // error whatever the hold. This line is one byte over the larger limit.
        overlong.line(ExportArchive::maxRecordBytes, hold);
        ADD_FAILURE() << "a line over the format's bound was passed over";
    } catch (const ExportArchiveError& error) {
        EXPECT_EQ(error.code(), Code::recordTooLarge);
    }
}

TEST(ExportArchiveReader, A200MBRecordIsRefusedByItsSizeBeforeItIsHeld) {
    // Plain: the record streams past; only its size is learnt.
    {
        const std::string head = plainHeaderLine() + R"({"createdAt":"2023-11-14T22:13:20.500Z","id":"big","kind":"captured","pinned":false,"text":")";
        const std::string tail = "\",\"type\":\"item\"}\n{\"items\":1,\"type\":\"end\"}\n";
        auto owned = std::make_unique<GeneratedSource>(head, twoHundredMB, 'a', tail);
        GeneratedSource* source = owned.get();
        ExportArchiveReader reader(std::move(owned));
        FastPasswordKDF kdf;
        std::vector<std::size_t> passedOver;
        ExportArchiveReader::RecordBound bound{1 << 20, [&](std::size_t size) { passedOver.push_back(size); }};
        int delivered = 0;
        // Returns 1 although nothing is delivered, which agrees with the item count in the end
        // record.
        EXPECT_EQ(reader.readItems(std::nullopt, kdf, [&](ExportItem&&) { ++delivered; }, bound), 1);
        EXPECT_EQ(delivered, 0);
        ASSERT_EQ(passedOver.size(), 1u);
        // Larger than the text alone, as the size includes the JSON around it.
        EXPECT_GT(passedOver[0], twoHundredMB);
        EXPECT_LE(source->largestRequest, BufferedInput::largestRead);
    }
    // Sealed: a chunk that declares 200 MB in a file that holds a few bytes of it asks for no
    // more than one read at a time, and ends as cut short.
    const Bytes file = exporttest::readAll(std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/data/export-claims-200mb.vxexport");
    // The size checks make sure that the sample was found and is really small, so the 200 MB exist
    // only as a declared length.
    ASSERT_GT(file.size(), 0u);
    ASSERT_LT(file.size(), 4096u);
    // The declared size is over the first bound and under the second, so both the path that passes
    // a record over and the one that would keep it are tried.
    for (const std::size_t bound : {std::size_t{1} << 20, ExportArchive::maxRecordBytes}) {
        auto owned = std::make_unique<GeneratedSource>(std::string(file.begin(), file.end()), 0, 0, "");
        GeneratedSource* source = owned.get();
        ExportArchiveReader reader(std::move(owned));
        FastPasswordKDF kdf;
        ExportArchiveReader::RecordBound recordBound{bound, [](std::size_t) { ADD_FAILURE() << "nothing was whole"; }};
        try {
            // The chunk ends before its tag, so the password is never put to the test and any will
            // do.
            reader.readItems("any password", kdf, [](ExportItem&&) { ADD_FAILURE() << "no item was whole"; }, recordBound);
            ADD_FAILURE() << "a cut-short archive was read";
        } catch (const ExportArchiveError& error) {
            EXPECT_EQ(error.code(), Code::cutShort) << bound;
        }
        EXPECT_LE(source->largestRequest, BufferedInput::largestRead) << bound;
    }
}

TEST(ExportArchiveReader, AFileThatCannotBeOpenedGivesTheFileSystemError) {
    exporttest::ArchiveFolders folders;
    // A missing file is a system error and not an ExportArchiveError, so a caller has to handle
    // both types.
    EXPECT_THROW(ExportArchiveReader(folders.root / "missing.vxexport"), std::system_error);
}

} // namespace
} // namespace velmora
