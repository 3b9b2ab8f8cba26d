/*
 * Checks RawDeflate by packing a text, unpacking it both with plain zlib and with RawDeflate
 * itself, and then feeding it streams it has to refuse.
 */
#include "AuditTestSupport.hpp"

#include "platform/foundation/RawDeflate.hpp"
#include "platform/crypto/Random.hpp"

namespace velmora::testing {
namespace {

TEST(RawDeflateTest, RoundTripsAndRefusesDamagedOrOversizedStreams) {
    // At 300,011 bytes the text is over four times the 64 KiB buffer of inflateRaw, so its loop
    // needs five rounds.
    const std::string text = std::string(300'000, 'a') + "audit line\n";
    const Bytes plain(text.begin(), text.end());
    const auto packed = RawDeflate::compress(plain);
    ASSERT_TRUE(packed);
    // zlib's own raw inflation reads it: no wrapper on either side.
    EXPECT_EQ(inflateRaw(std::string(packed->begin(), packed->end())), text);
    EXPECT_EQ(RawDeflate::decompress(*packed, plain.size()), plain);

    Bytes cut(packed->begin(), packed->begin() + static_cast<std::ptrdiff_t>(packed->size() / 2));
    Bytes trailing = *packed;
    trailing.push_back(0);
    const Bytes noise = Random::bytes(512);
    struct Case {
        const char* name;
        Bytes input;
        std::uint64_t limit;
    };
    const Case refused[] = {
        {"cut short", cut, plain.size()},
        {"stray bytes after the end", trailing, plain.size()},
        {"one byte over the limit", *packed, plain.size() - 1},
        {"random bytes", noise, plain.size()},
    };
    for (const auto& c : refused) EXPECT_FALSE(RawDeflate::decompress(c.input, c.limit)) << c.name;
    // Empty input still packs to a stream, and a limit of 0 admits it, because the limit counts
    // unpacked bytes.
    EXPECT_EQ(RawDeflate::decompress(*RawDeflate::compress({}), 0), Bytes{});
}

} // namespace
} // namespace velmora::testing
