/*
 * Pins the export archive's format: the text of its dates, the bytes of its nonces and header
 * JSON, and the limits a header must meet. Most tests start from one valid sealed header or a
 * table of cases and vary a single part, so a failure points at one rule. Text that cannot be
 * decoded raises ExportCodingError, while a readable header with unacceptable parameters raises
 * ExportArchiveError. The key derivation cases go both through the parameter checks and through a
 * real reader, which must agree.
 */
#include "core/export/ExportArchive.hpp"
#include "core/export/ExportArchiveError.hpp"
#include "core/export/ExportArchiveReader.hpp"
#include "core/export/ExportDates.hpp"
#include "core/export/ExportItem.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Returns a view without copying, so the text must outlive the span.
std::span<const std::uint8_t> formatBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// These are the costs listed below as the writer defaults: 65536 KiB of memory, 3 passes and 4
// lanes, with a 16-byte salt.
ExportKDF acceptedKDF() { return ExportKDF{"argon2id", 65536, 3, 4, Bytes(16, 0xAB)}; }

// A header that passes check as it stands. Tests change one part of their own copy, so this one
// has to remain valid for their refusals to mean anything.
ExportHeader sealedHeader() {
    ExportHeader header;
    header.format = "velmora-export";
    header.version = 1;
    header.encryption = "password";
    header.kdf = acceptedKDF();
    header.fileSalt = Bytes(32, 0x01);
    header.cipher = "aes-256-gcm-stream";
    // The time falls on a whole millisecond, because finer digits would be lost in the text and
    // the round trip would no longer compare equal.
    header.exportedAt = Date::fromTimeIntervalSince1970(1740821405.12);
    header.generator = "Velmora 1.0 (7)";
    return header;
}

TEST(ExportArchiveFormat, KeyInfoIsTheFixedExportLabel) {
    // Pinned: changing it makes every sealed archive ever written unreadable.
    EXPECT_EQ(ExportArchive::keyInfo, "velmora.export.v1");
    // 256 MiB, that is 256 * 1024 * 1024 bytes.
    EXPECT_EQ(ExportArchive::maxRecordBytes, 268435456u);
}

TEST(ExportArchiveFormat, DatesAreMillisecondUTCText) {
    struct Case {
        double unixSeconds;
        const char* text;
    };
    // A time is rounded, not cut: .1235 seconds becomes .124. One millisecond before 1970 has to
    // borrow from the previous day and year, giving 23:59:59.999 instead of a negative fraction.
    const Case cases[] = {
        {0.0, "1970-01-01T00:00:00.000Z"},
        {-0.001, "1969-12-31T23:59:59.999Z"},
        {1740821405.12, "2025-03-01T09:30:05.120Z"},
        {1740821405.1235, "2025-03-01T09:30:05.124Z"},
        {951782400.0, "2000-02-29T00:00:00.000Z"},
        {-62135596800.0, "0001-01-01T00:00:00.000Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExportDates::iso8601(Date::fromTimeIntervalSince1970(c.unixSeconds)), c.text) << c.unixSeconds;
        // Parsing the text and writing it again must give the same characters.
        EXPECT_EQ(ExportDates::iso8601(ExportDates::parseDate(c.text)), c.text);
    }
    // The fraction may be missing on input, although it is written on output.
    EXPECT_EQ(ExportDates::parseDate("2025-03-01T09:30:05Z"), Date::fromTimeIntervalSince1970(1740821405.0));
    // A space in place of the T and no closing Z is refused.
    EXPECT_THROW(ExportDates::parseDate("2025-03-01 09:30:05"), ExportCodingError);
    EXPECT_THROW(ExportDates::iso8601(Date(std::numeric_limits<double>::infinity())), ExportCodingError);
}

TEST(ExportArchiveFormat, WholeMillisecondsRoundsToTheNearestMillisecond) {
    // -0.6 ms goes to -1 ms, where cutting toward zero would give 0. The 0.4 ms in the next check
    // is dropped.
    EXPECT_EQ(ExportDates::wholeMilliseconds(Date::fromTimeIntervalSince1970(-0.0006)),
              Date::fromTimeIntervalSince1970(-0.001));
    EXPECT_EQ(ExportDates::wholeMilliseconds(Date::fromTimeIntervalSince1970(10.0004)),
              Date::fromTimeIntervalSince1970(10.0));
}

TEST(ExportArchiveFormat, ADateOutsideTheWrittenYearsIsPulledToTheirNearestEnd) {
    struct Case {
        const char* name;
        double unixSeconds;
        std::optional<std::string> text;  // none: no date at all
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // Years 0000 to 9999 fit the four-digit text. Finite times beyond either end are moved to the
    // first or last millisecond of that range, even the largest double. Infinities and NaN yield
    // no date at all, since no end is meaningful for them.
    const std::vector<Case> cases = {
        {"the first millisecond", -62167219200.0, "0000-01-01T00:00:00.000Z"},
        {"half a millisecond before it rounds onto it", -62167219200.0004, "0000-01-01T00:00:00.000Z"},
        {"the day before year 0", -62167219200.0 - 86400.0 + 60.0, "0000-01-01T00:00:00.000Z"},
        {"a far past", -1e15, "0000-01-01T00:00:00.000Z"},
        {"the last millisecond", 253402300799.999, "9999-12-31T23:59:59.999Z"},
        {"year 10000", 253402300800.0, "9999-12-31T23:59:59.999Z"},
        {"the largest number", std::numeric_limits<double>::max(), "9999-12-31T23:59:59.999Z"},
        {"an ordinary date is only rounded", 1740821405.1235, "2025-03-01T09:30:05.124Z"},
        {"infinity", infinity, std::nullopt},
        {"minus infinity", -infinity, std::nullopt},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Date date = Date::fromTimeIntervalSince1970(c.unixSeconds);
        const auto within = ExportDates::withinWrittenYears(date);
        // Fatal on mismatch, because the code below dereferences both optionals.
        ASSERT_EQ(within.has_value(), c.text.has_value());
        if (!within) {
            // A time that is not finite must not count as writable either.
            EXPECT_FALSE(ExportDates::isWritten(date));
            continue;
        }
        EXPECT_TRUE(ExportDates::isWritten(*within));
        EXPECT_EQ(ExportDates::iso8601(*within), *c.text);
        // A date is writable as it is when rounding alone gives the same result as pulling it into
        // range. 0.4 ms before year 0 rounds onto the first millisecond and passes; the start of
        // year 10000 is moved back by 1 ms and does not.
        EXPECT_EQ(ExportDates::isWritten(date), *within == ExportDates::wholeMilliseconds(date));
    }
}

// The 12 bytes are three zeros, the 64-bit index with its highest byte first, and one byte for the
// last flag. Each index and flag pair thus has its own nonce, which GCM needs under a single key.
// The flag also makes a final record differ from an ordinary one at the same index.
TEST(ExportArchiveFormat, NonceCarriesIndexBigEndianAndTheLastFlag) {
    const auto nonce = ExportArchive::nonce(0x0102030405060708ull, true);
    const std::array<std::uint8_t, 12> expected{0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 1};
    EXPECT_EQ(nonce.bytes(), expected);
    EXPECT_EQ(ExportArchive::nonce(0, false).bytes(), (std::array<std::uint8_t, 12>{}));
}

TEST(ExportArchiveFormat, HeaderJSONIsCompactSortedWithPaddedBase64) {
    ExportHeader header = sealedHeader();
    // 17 bytes leave two over after groups of three, which forces one padding sign. The high
    // values also bring out the characters + and /, which tell standard base64 from the URL
    // variant.
    header.kdf->salt = Bytes{0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8, 0xF7, 0xF6, 0xF5, 0xF4, 0xF3, 0xF2, 0xF1, 0xF0, 0xEF};
    header.fileSalt = Bytes(17, 0x00);
    // The slash and the accented letter must be written as they are, and only the quotes escaped.
    header.generator = "Velmora/1.0 \"é\"";
    EXPECT_EQ(ExportArchive::encodeHeader(header),
              "{\"cipher\":\"aes-256-gcm-stream\",\"encryption\":\"password\",\"exportedAt\":\"2025-03-01T09:30:05.120Z\","
              "\"fileSalt\":\"AAAAAAAAAAAAAAAAAAAAAAA=\",\"format\":\"velmora-export\",\"generator\":\"Velmora/1.0 \\\"é\\\"\","
              "\"kdf\":{\"algorithm\":\"argon2id\",\"iterations\":3,\"memoryKiB\":65536,\"parallelism\":4,"
              "\"salt\":\"//79/Pv6+fj39vX08/Lx8O8=\"},\"version\":1}");

    // Unset optionals leave no key in the JSON. The date is not set either, so a default Date
    // shows up as the start of 2001.
    ExportHeader plain;
    plain.format = "velmora-export";
    plain.version = 1;
    plain.encryption = "none";
    plain.generator = "g";
    EXPECT_EQ(ExportArchive::encodeHeader(plain),
              "{\"encryption\":\"none\",\"exportedAt\":\"2001-01-01T00:00:00.000Z\",\"format\":\"velmora-export\","
              "\"generator\":\"g\",\"version\":1}");
    EXPECT_EQ(ExportArchive::encodeEnd(ExportEnd{"end", 3}), "{\"items\":3,\"type\":\"end\"}");
}

TEST(ExportArchiveFormat, HeaderRoundTripsAndNullOptionalsAreAbsent) {
    const ExportHeader header = sealedHeader();
    const std::string json = ExportArchive::encodeHeader(header);
    EXPECT_EQ(ExportArchive::decodeHeader(formatBytes(json)), header);

    // An explicit null reads the same as a missing key, and the unknown key is ignored.
    const auto decoded = ExportArchive::decodeHeader(formatBytes(
        R"({"format":"velmora-export","version":1,"encryption":"none","kdf":null,"fileSalt":null,"cipher":null,)"
        R"("exportedAt":"2025-03-01T09:30:05Z","generator":"x","extra":[1,2]})"));
    EXPECT_FALSE(decoded.kdf);
    EXPECT_FALSE(decoded.fileSalt);
    EXPECT_FALSE(decoded.cipher);

    // In order: no generator, a version given as text, a date given as a number, a salt that is
    // not base64, a kdf without its costs, an array instead of an object, and a byte that is not
    // valid UTF-8.
    const char* refused[] = {
        R"({"format":"velmora-export","version":1,"encryption":"none","exportedAt":"2025-03-01T09:30:05Z"})",
        R"({"format":"velmora-export","version":"1","encryption":"none","exportedAt":"2025-03-01T09:30:05Z","generator":"x"})",
        R"({"format":"velmora-export","version":1,"encryption":"none","exportedAt":12,"generator":"x"})",
        R"({"format":"velmora-export","version":1,"encryption":"none","exportedAt":"2025-03-01T09:30:05Z","generator":"x","fileSalt":"***"})",
        R"({"format":"velmora-export","version":1,"encryption":"none","exportedAt":"2025-03-01T09:30:05Z","generator":"x","kdf":{"algorithm":"argon2id"}})",
        R"([1])",
        "{\"format\":\"velmora-export\",\"version\":1,\"encryption\":\"none\",\"exportedAt\":\"2025-03-01T09:30:05Z\",\"generator\":\"\xff\"}",
    };
    for (const char* text : refused) EXPECT_THROW(ExportArchive::decodeHeader(formatBytes(text)), ExportCodingError) << text;
}

// What a reader makes of a sealed archive whose header names `kdf`: nothing
// thrown, or the error it refuses the header with.
std::optional<ExportArchiveError::Code> readerVerdict(const ExportKDF& kdf) {
    ExportHeader header = sealedHeader();
    header.kdf = kdf;
    // The newline ends the header line. No records follow, so the verdict concerns the header
    // alone.
    const std::string line = ExportArchive::encodeHeader(header) + "\n";
    // The constructor itself reads and checks the header, so building the reader is enough. Any
    // exception of another type escapes and fails the test.
    try {
        ExportArchiveReader reader(std::make_unique<DataByteSource>(Bytes(line.begin(), line.end())));
        return std::nullopt;
    } catch (const ExportArchiveError& error) {
        return error.code();
    }
}

TEST(ExportArchiveFormat, KDFBoundsAreInclusiveAndCostlyOnesAreAcceptedAsSlow) {
    // accepted and slow are independent answers: a costly header within the bounds is still
    // opened, and a refused one may be either.
    struct Case {
        const char* name;
        std::int64_t memoryKiB;
        std::int64_t iterations;
        std::int64_t parallelism;
        std::size_t saltBytes;
        bool accepted;
        bool slow;
    };
    // Accepted ranges are 19456 to 1048576 KiB, 1 to 10 passes, 1 to 16 lanes and 16 to 64 bytes
    // of salt. Slow means memory times passes above four times the default, 4 * 65536 * 3 =
    // 786432. So 262144 * 3 hits the limit and is not slow, while 262145 * 3 = 786435 is. Lanes
    // and salt do not count. The last row guards against overflow: INT64_MAX squared wraps to 1 in
    // 64 bits and would look cheap.
    const std::vector<Case> cases = {
        {"writer defaults", 65536, 3, 4, 16, true, false},
        {"memory floor", 19456, 3, 4, 16, true, false},
        {"under memory floor", 19455, 3, 4, 16, false, false},
        {"256 MiB, 3 passes: four times the default work", 262144, 3, 4, 16, true, false},
        {"just over four times the default work", 262145, 3, 4, 16, true, true},
        {"256 MiB, 4 passes", 262144, 4, 4, 16, true, true},
        {"512 MiB", 524288, 3, 4, 16, true, true},
        {"one gibibyte", 1048576, 3, 4, 16, true, true},
        {"one gibibyte, one pass", 1048576, 1, 4, 16, true, true},
        {"over one gibibyte", 1048577, 3, 4, 16, false, true},
        {"no passes", 65536, 0, 4, 16, false, false},
        {"one pass", 65536, 1, 4, 16, true, false},
        {"ten passes", 65536, 10, 4, 16, true, false},
        {"ten passes of 128 MiB", 131072, 10, 4, 16, true, true},
        {"ten passes of the floor", 19456, 10, 4, 16, true, false},
        {"eleven passes", 65536, 11, 4, 16, false, false},
        {"no lanes", 65536, 3, 0, 16, false, false},
        {"one lane", 65536, 3, 1, 16, true, false},
        {"sixteen lanes", 65536, 3, 16, 16, true, false},
        {"seventeen lanes", 65536, 3, 17, 16, false, false},
        {"every cost at its most", 1048576, 10, 16, 64, true, true},
        {"salt 15", 65536, 3, 4, 15, false, false},
        {"salt 64", 65536, 3, 4, 64, true, false},
        {"salt 65", 65536, 3, 4, 65, false, false},
        {"costs beyond 32 bits", INT64_MAX, INT64_MAX, 4, 16, false, true},
    };
    for (const auto& c : cases) {
        const ExportKDF kdf{"argon2id", c.memoryKiB, c.iterations, c.parallelism, Bytes(c.saltBytes, 0xAB)};
        EXPECT_EQ(kdf.isAccepted(), c.accepted) << c.name;
        EXPECT_EQ(kdf.isSlowToStretch(), c.slow) << c.name;
        // The reader must refuse exactly what isAccepted refuses; being slow is no reason to
        // refuse.
        const auto verdict = readerVerdict(kdf);
        if (c.accepted) {
            EXPECT_FALSE(verdict) << c.name;
        } else {
            EXPECT_EQ(verdict, ExportArchiveError::Code::unsupportedParameters) << c.name;
        }
    }
    ExportKDF capitalA = acceptedKDF();
    // The algorithm name is compared with regard to case.
    capitalA.algorithm = "Argon2id";
    EXPECT_FALSE(capitalA.isAccepted());
    EXPECT_EQ(readerVerdict(capitalA), ExportArchiveError::Code::unsupportedParameters);
}

TEST(ExportArchiveFormat, HeaderCheckNeedsEveryPartOfASealedHeader) {
    struct Case {
        const char* name;
        std::function<void(ExportHeader&)> change;
        bool accepted;
    };
    // Each change is applied to a valid sealed header. With encryption set to none the sealing
    // parts are not looked at, so a kdf memory of 1 passes, while an unknown encryption word is
    // refused. The file salt may have 16 to 64 bytes, both included.
    const std::vector<Case> cases = {
        {"sealed", [](ExportHeader&) {}, true},
        {"plain with stray keys", [](ExportHeader& h) { h.encryption = "none"; h.kdf->memoryKiB = 1; }, true},
        {"other word", [](ExportHeader& h) { h.encryption = "Password"; }, false},
        {"no kdf", [](ExportHeader& h) { h.kdf.reset(); }, false},
        {"no cipher", [](ExportHeader& h) { h.cipher.reset(); }, false},
        {"other cipher", [](ExportHeader& h) { h.cipher = "aes-128-gcm"; }, false},
        {"no file salt", [](ExportHeader& h) { h.fileSalt.reset(); }, false},
        {"file salt 15", [](ExportHeader& h) { h.fileSalt = Bytes(15, 0); }, false},
        {"file salt 16", [](ExportHeader& h) { h.fileSalt = Bytes(16, 0); }, true},
        {"file salt 64", [](ExportHeader& h) { h.fileSalt = Bytes(64, 0); }, true},
        {"file salt 65", [](ExportHeader& h) { h.fileSalt = Bytes(65, 0); }, false},
    };
    for (const auto& c : cases) {
        // A fresh header for each case, so that one change cannot carry over into the next.
        ExportHeader header = sealedHeader();
        c.change(header);
        try {
            // check reports refusal by throwing, so the next line is reached only for a header
            // that passed.
            header.check();
            EXPECT_TRUE(c.accepted) << c.name;
        } catch (const ExportArchiveError& error) {
            EXPECT_FALSE(c.accepted) << c.name;
            EXPECT_EQ(error.code(), ExportArchiveError::Code::unsupportedParameters) << c.name;
        }
    }
}

} // namespace
} // namespace velmora
