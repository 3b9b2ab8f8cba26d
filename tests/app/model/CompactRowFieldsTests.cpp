/*
 * Checks the space-saving field types of a history row against the standard types they stand for.
 * Most tests store each sample value, read it back and then compare it with every other sample,
 * taking the expected answer from std::optional, std::string or std::vector. Interned texts share
 * storage between objects and threads, so those tests compare addresses as well as values. The
 * last tests send whole rows through encode and back through decode or fromStoredText; the second
 * may decline a text, which decode then has to read.
 */
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/CompactRowFields.hpp"
#include "app/model/json/JsonCoding.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include <thread>

namespace velmora {
namespace {

TEST(CompactOptionalDateTest, ReadsAndComparesAsAnOptionalDate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Holds both zeros, both infinities and the smallest positive double, values that a rounded or
    // shortened form would lose. NaN is left out because it equals nothing and would fail the
    // equality check below.
    const std::vector<std::optional<Date>> values = {
        std::nullopt, Date(0),        Date(-0.0),      Date(700000000.125),
        Date(-1e300), Date(infinity), Date(-infinity), Date(std::numeric_limits<double>::denorm_min())};
    for (const auto& lhs : values) {
        const CompactOptionalDate compact(lhs);
        EXPECT_EQ(compact.has_value(), lhs.has_value());
        EXPECT_EQ(std::optional<Date>(compact), lhs);
        if (lhs) {
            // Compares bits, not numbers, because 0.0 == -0.0 holds and a lost sign would go
            // unnoticed.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(compact->timeIntervalSinceReferenceDate()),
                      std::bit_cast<std::uint64_t>(lhs->timeIntervalSinceReferenceDate()));
        }
        for (const auto& rhs : values) {
            // The expected result comes from std::optional itself, so this also covers absent
            // against absent and absent against a date.
            EXPECT_EQ(compact == CompactOptionalDate(rhs), lhs == rhs);
            EXPECT_EQ(compact == rhs, lhs == rhs);
        }
    }
    // A NaN date is present and, as with std::optional, equal to nothing.
    const CompactOptionalDate notANumber(Date{nan});
    // Presence has to be asked for directly here, since a comparison says nothing about a NaN.
    EXPECT_TRUE(notANumber.has_value());
    EXPECT_FALSE(notANumber == notANumber);
    EXPECT_TRUE(CompactOptionalDate() == std::nullopt);
    EXPECT_THROW((void)CompactOptionalDate().value(), std::bad_optional_access);
    EXPECT_EQ(CompactOptionalDate().value_or(Date(5)), Date(5));
}

TEST(CompactOptionalDateTest, TheAbsentPatternSetAsADateStaysAPresentNaN) {
    // The type reserves one bit pattern to mean that no date is set. A caller may hand in a date
    // with exactly these bits, and it must not vanish: it stays present and reads as a NaN.
    const Date reserved(std::bit_cast<double>(CompactOptionalDate::absentBits));
    CompactOptionalDate compact(reserved);
    EXPECT_TRUE(compact.has_value());
    EXPECT_TRUE(std::isnan(compact->timeIntervalSinceReferenceDate()));
    compact.reset();
    EXPECT_FALSE(compact.has_value());
    // Setting by emplace must keep the same rule as the constructor, also on an object that was
    // just reset.
    compact.emplace(reserved);
    EXPECT_TRUE(compact.has_value());
}

TEST(CompactOptionalInt64Test, EveryNumberReadsAndComparesAsAnOptional) {
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    // Every 64-bit number is a legal value, so none can be given up to mean absent. The extremes
    // would show such a marker, and 255 and 256 lie on either side of a one-byte limit.
    const std::vector<std::optional<std::int64_t>> values = {std::nullopt, 0, 1, -1, 255, 256, -4,
                                                             lowest,       highest, lowest + 1};
    for (const auto& lhs : values) {
        const CompactOptionalInt64 compact(lhs);
        EXPECT_EQ(compact.has_value(), lhs.has_value());
        EXPECT_EQ(static_cast<bool>(compact), lhs.has_value());
        EXPECT_EQ(std::optional<std::int64_t>(compact), lhs);
        // The fallback 42 is not among the samples, so a fallback returned by mistake cannot pass
        // for a stored number.
        EXPECT_EQ(compact.value_or(42), lhs.value_or(42));
        if (lhs) {
            EXPECT_EQ(*compact, *lhs);
            EXPECT_EQ(compact.value(), *lhs);
            EXPECT_TRUE(compact == *lhs);
        } else {
            EXPECT_THROW((void)compact.value(), std::bad_optional_access);
            EXPECT_TRUE(compact == std::nullopt);
        }
        for (const auto& rhs : values) {
            EXPECT_EQ(compact == CompactOptionalInt64(rhs), lhs == rhs);
            EXPECT_EQ(compact == rhs, lhs == rhs);
            // An absent number sorts before every present one, even before the lowest, as
            // std::optional orders them.
            EXPECT_EQ(compact < CompactOptionalInt64(rhs), lhs < rhs);
        }
    }
    // Starts from a number that is not zero, so anything left of it after the reset would show
    // when compared with an object that never held one.
    CompactOptionalInt64 changed(lowest);
    changed.reset();
    EXPECT_FALSE(changed.has_value());
    EXPECT_TRUE(changed == CompactOptionalInt64());
    // A present zero must stay distinct from an absent number; emplace also hands back the number
    // it stored.
    EXPECT_EQ(changed.emplace(0), 0);
    EXPECT_TRUE(changed.has_value());
    EXPECT_FALSE(changed == CompactOptionalInt64());
    // Eight bytes of number and one more for presence. With an alignment of 1 the type adds no
    // padding between neighbouring fields, whereas an optional built around an aligned int64 is
    // commonly rounded up to 16 bytes.
    static_assert(sizeof(CompactOptionalInt64) == 9 && alignof(CompactOptionalInt64) == 1);
}

TEST(CompactOptionalEnumTest, EachKindAndNoneReadAsAnOptional) {
    // Covers absence and both kinds, so the loops below compare all nine pairs.
    const std::vector<std::optional<ClipboardItemKind>> values = {std::nullopt, ClipboardItemKind::captured,
                                                                  ClipboardItemKind::authored};
    for (const auto& lhs : values) {
        const CompactOptionalEnum<ClipboardItemKind> compact(lhs);
        EXPECT_EQ(compact.has_value(), lhs.has_value());
        EXPECT_EQ(std::optional<ClipboardItemKind>(compact), lhs);
        EXPECT_EQ(compact.value_or(ClipboardItemKind::authored), lhs.value_or(ClipboardItemKind::authored));
        if (lhs) {
            EXPECT_TRUE(compact == *lhs);
        }
        for (const auto& rhs : values) {
            EXPECT_EQ(compact == CompactOptionalEnum<ClipboardItemKind>(rhs), lhs == rhs);
            EXPECT_EQ(compact == rhs, lhs == rhs);
        }
    }
    // Resetting a captured kind must leave absence behind, not some other kind.
    CompactOptionalEnum<ClipboardItemKind> changed(ClipboardItemKind::captured);
    changed.reset();
    EXPECT_TRUE(changed == std::nullopt);
    EXPECT_THROW((void)changed.value(), std::bad_optional_access);
    // One byte carries the kind and its absence together, so there is no separate presence flag.
    static_assert(sizeof(CompactOptionalEnum<ClipboardItemKind>) == 1);
}

TEST(InternedTextTest, ValuesRoundTripAndShareOneCopy) {
    // Absent and empty are different values here. The text with a zero byte is given its length,
    // as a plain literal would end at the zero. The last two look the same on screen but differ in
    // bytes, so they must stay two values.
    const std::vector<std::optional<std::string>> values = {std::nullopt,
                                                            std::string(),
                                                            std::string("Editor"),
                                                            std::string(300, 'x'),
                                                            std::string("a\0b", 3),
                                                            std::string("\u00e9t\u00e9"),
                                                            std::string("e\u0301t\u00e9")};
    for (const auto& lhs : values) {
        const InternedText text(lhs);
        EXPECT_EQ(text.get(), lhs);
        EXPECT_EQ(text.has_value(), lhs.has_value());
        for (const auto& rhs : values) {
            // Byte for byte, as std::optional<std::string> compares.
            EXPECT_EQ(text == InternedText(rhs), lhs == rhs);
            EXPECT_EQ(text == rhs, lhs == rhs);
        }
    }
    const InternedText first(std::string("shared value"));
    const InternedText second(std::string("shared value"));
    // Same address, not merely equal text: two objects made apart point to one stored string.
    EXPECT_EQ(&*first, &*second);
    EXPECT_EQ(InternedText().value_or("none"), "none");
}

TEST(InternedTextTest, ThreadsInterningAtOnceGetOneCopyOfEachValue) {
    std::vector<std::thread> threads;
    std::vector<std::vector<const std::string*>> seen(8);
    // The eight result lists exist before any thread starts, and each thread appends only to its
    // own, so the test needs no lock around them.
    for (std::size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&seen, t] {
            // The InternedText is gone at the end of the statement, but its address is kept and
            // read later. The stored string therefore has to outlive the object that asked for it.
            for (int i = 0; i < 200; ++i) seen[t].push_back(&*InternedText("device-" + std::to_string(i)));
        });
    }
    // All threads must have ended before their lists are read.
    for (auto& thread : threads) thread.join();
    // These are lists of pointers, so equality means that every thread was given the same stored
    // copy for each of the 200 values.
    for (std::size_t t = 1; t < seen.size(); ++t) EXPECT_EQ(seen[t], seen[0]);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(*seen[0][i], "device-" + std::to_string(i));
}

TEST(InternedTextTripleTest, EachTextReadsBackInItsOwnPlace) {
    using Texts = std::array<std::optional<std::string>, 3>;
    const std::string app = "App";
    // The same text in each place, an empty text beside an absent one, and threes one text apart.
    const std::vector<Texts> cases = {{std::nullopt, std::nullopt, std::nullopt}, {app, std::nullopt, std::nullopt},
                                      {std::nullopt, app, std::nullopt},          {std::nullopt, std::nullopt, app},
                                      {std::string(), std::nullopt, std::nullopt}, {app, "org.example.app", "device-1"},
                                      {app, "org.example.app", "device-2"},       {app, app, app}};
    // All cases differ from one another, so two triples may be equal only when i and j are the
    // same. A case added twice would break that expectation.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Texts& texts = cases[i];
        const InternedTextTriple triple(texts[0], texts[1], texts[2]);
        // Reading each place on its own would reveal a text that slid into its neighbour's place,
        // for example when only the second one is set.
        EXPECT_EQ(triple.first().get(), texts[0]) << i;
        EXPECT_EQ(triple.second().get(), texts[1]) << i;
        EXPECT_EQ(triple.third().get(), texts[2]) << i;
        for (std::size_t j = 0; j < cases.size(); ++j) {
            EXPECT_EQ(triple == InternedTextTriple(cases[j][0], cases[j][1], cases[j][2]), i == j) << i << " " << j;
        }
        // A row keeps them in their places through both of its readings.
        const ClipboardHistoryMetadata row("id", {ClipboardContentType::text}, Date(1), 0, 0, std::nullopt, "", false,
                                           std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                           std::nullopt, std::nullopt, texts[0], texts[1], texts[2]);
        // Required by the call as an output; its value is not looked at in this test.
        std::int64_t overviewRevision = 0;
        const auto direct = ClipboardHistoryMetadata::fromStoredText(row.encode(), overviewRevision);
        // Ends the test if the direct reader gave nothing, because the result is dereferenced in
        // the loop below.
        ASSERT_TRUE(direct.has_value()) << i;
        for (const auto& read : {ClipboardHistoryMetadata::decode(row.encode()), *direct}) {
            // Compared with the row's own accessors and not with the input texts, because the row
            // constructor bounds these fields and turns an empty text into an absent one.
            EXPECT_EQ(read.sourceApplication(), row.sourceApplication()) << i;
            EXPECT_EQ(read.sourceBundleIdentifier(), row.sourceBundleIdentifier()) << i;
            EXPECT_EQ(read.originDeviceID(), row.originDeviceID()) << i;
            EXPECT_EQ(read, row) << i;
        }
    }
}

TEST(InternedTextTripleTest, ThreadsInterningAtOnceShareOneEntryForEachThree) {
    std::vector<std::thread> threads;
    // Where each three's entry keeps its third text: the same place for every thread.
    std::vector<std::vector<const InternedText*>> seen(8);
    for (std::size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < 200; ++i) {
                // Only the third text changes, giving 200 threes that share the first text and the
                // absent second. An entry chosen by the first texts alone would mix them up.
                const InternedTextTriple triple(std::string("Program"), std::nullopt,
                                                "triple-device-" + std::to_string(i));
                // third() refers into the shared entry, not into this local triple. That is why
                // the address can be kept after the triple is gone and compared between threads.
                seen[t].push_back(&triple.third());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t t = 1; t < seen.size(); ++t) EXPECT_EQ(seen[t], seen[0]);
    // Two steps: the first star reaches the interned text in the entry, the second the string it
    // stands for.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(**seen[0][i], "triple-device-" + std::to_string(i));
}

TEST(ContentTypeListTest, ShortListsInlineLongerOnTheHeapInOrderAsGiven) {
    using enum ClipboardContentType;
    std::vector<ClipboardContentType> many;
    // The remainder keeps the index below 13, so entry 13 starts again at type 0 and the list of
    // 20 holds repeated types.
    for (int i = 0; i < 20; ++i) many.push_back(allClipboardContentTypes[i % 13]);
    // The lengths are 0, 1, 3, 7, 8, 15, 16 and 20. The list with code before two texts shows that
    // order and repeats are kept.
    const std::vector<std::vector<ClipboardContentType>> lists = {
        {},
        {text},
        {code, text, text},
        std::vector<ClipboardContentType>(many.begin(), many.begin() + 7),
        std::vector<ClipboardContentType>(many.begin(), many.begin() + 8),
        std::vector<ClipboardContentType>(many.begin(), many.begin() + 15),
        std::vector<ClipboardContentType>(many.begin(), many.begin() + 16),
        many};
    // An empty vector has no storage at all: its data() is null.
    ASSERT_EQ(lists.front().data(), nullptr);
    for (const auto& types : lists) {
        ContentTypeList list(types);
        EXPECT_EQ(list.toVector(), types);
        // Derived from the type's own constant, so the expectation follows if the inline capacity
        // is changed.
        EXPECT_EQ(list.isOnHeap(), types.size() > ContentTypeList::inlineCapacity);
        ContentTypeList copy = list;
        EXPECT_TRUE(copy == list);
        // From here on the copy counts as moved from, and only the new owner is used.
        ContentTypeList moved = std::move(copy);
        EXPECT_EQ(moved.toVector(), types);
        // Growing by one also covers the step from inline to heap storage, which happens for a
        // list that was exactly full.
        moved.push_back(color);
        auto grown = types;
        grown.push_back(color);
        EXPECT_EQ(moved.toVector(), grown);
        // The original must not have grown along with the other list, so the two cannot share a
        // heap block.
        EXPECT_FALSE(moved == list);
        // Assigns over a list that already has contents, and in the case of a full inline list
        // also changes its kind of storage.
        list = moved;
        EXPECT_EQ(list.toVector(), grown);
    }
    // A row read without content types keeps none.
    const ClipboardHistoryMetadata bare("bare", {}, Date(0), 0, 0, std::nullopt, "", false, std::nullopt, std::nullopt,
                                        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                        std::nullopt, std::nullopt, std::nullopt);
    // The empty list stays empty; no default type is put in its place.
    EXPECT_TRUE(bare.contentTypes.toVector().empty());
}

TEST(PackedTextTest, ATextWithoutStorageReadsAsEmpty) {
    // A default string_view points nowhere: nothing may be read through it.
    const std::string_view nothing{};
    ASSERT_EQ(nothing.data(), nullptr);
    const PackedText packed(nothing);
    EXPECT_EQ(packed.str(), "");
    EXPECT_FALSE(packed.isOnHeap());
    EXPECT_TRUE(packed == PackedText(""));
    // Comparing with a view that has a null pointer follows a path of its own, apart from
    // constructing from one.
    EXPECT_TRUE(PackedText("") == nothing);
    EXPECT_FALSE(PackedText("a") == nothing);
}

TEST(PackedTextTest, EveryTextReadsBackByteForByte) {
    // 64 lowercase hex digits stand for 32 bytes. That equals the longest plain text kept inline,
    // as the cases of 32 and 33 bytes show.
    const std::string digest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    struct Case {
        const char* name;
        std::string text;
        // A text is packed, on the heap, or neither, which means that its bytes lie inline as they
        // are. No case has both flags set.
        bool packed;
        bool onHeap;
    };
    // Packing drops the letters' case, so it is possible only where the case can be restored: all
    // lowercase for a digest, all of one case for a UUID. Mixed case, a wrong length, a moved dash
    // or a character that is not a hex digit keeps the text as plain bytes, which for these
    // lengths means the heap.
    const std::vector<Case> cases = {
        {"empty", "", false, false},
        {"short", "sum-42", false, false},
        {"lowercase digest", digest, true, false},
        {"uppercase digest", "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08", false, true},
        {"digest of mixed case", "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00A08", false, true},
        {"digest one digit short", digest.substr(1), false, true},
        {"digest with a non-digit", "g" + digest.substr(1), false, true},
        {"uppercase UUID", "3F2504E0-4F89-41D3-9A0C-0305E82C3301", true, false},
        {"lowercase UUID", "3f2504e0-4f89-41d3-9a0c-0305e82c3301", true, false},
        {"UUID of digits only", "00000000-0000-4000-8000-100000000042", true, false},
        {"UUID of mixed case", "3F2504E0-4f89-41D3-9A0C-0305E82C3301", false, true},
        {"UUID with a dash moved", "3F2504E04-F89-41D3-9A0C-0305E82C3301", false, true},
        {"32 bytes", std::string(32, 'z'), false, false},
        {"33 bytes", std::string(33, 'z'), false, true},
        {"embedded zero", std::string("a\0b", 3), false, false},
        {"long", std::string(500, 'q'), false, true},
    };
    for (const auto& c : cases) {
        const PackedText packed(c.text);
        // The form chosen inside must not show outside: even an uppercase digest comes back with
        // its own letters.
        EXPECT_EQ(packed.str(), c.text) << c.name;
        EXPECT_EQ(packed.size(), c.text.size()) << c.name;
        EXPECT_EQ(packed.isPacked(), c.packed) << c.name;
        EXPECT_EQ(packed.isOnHeap(), c.onHeap) << c.name;
        EXPECT_TRUE(packed == c.text) << c.name;
        // Copying and moving are run for every form, since a heap text owns memory while the other
        // forms do not.
        PackedText copy = packed;
        PackedText moved = std::move(copy);
        EXPECT_TRUE(moved == packed) << c.name;
        for (const auto& other : cases) {
            // The uppercase and lowercase UUIDs hold the same 16 bytes and still have to compare
            // as different texts, just like the digests that differ only in the case of some
            // letters.
            EXPECT_EQ(packed == PackedText(other.text), c.text == other.text) << c.name << " / " << other.name;
            EXPECT_EQ(packed == std::string_view(other.text), c.text == other.text) << c.name << " / " << other.name;
        }
    }
}

// Clip ids of every shape a history meets: the UUIDs it makes, in either
// case, and the ids of older, imported or test histories, which are any text.
struct ClipIDCase {
    const char* name;
    std::string id;
    bool packed;
    bool onHeap;
};

// Used by both tests below, so a new shape added here is checked on its own and inside a row. Ids
// have a smaller inline limit than PackedText: 18 bytes stay inline and 19 go to the heap. A
// digest is not packed here either, because only the dashed UUID form is.
std::vector<ClipIDCase> clipIDCases() {
    return {
        {"uppercase UUID", "3F2504E0-4F89-41D3-9A0C-0305E82C3301", true, false},
        {"lowercase UUID", "3f2504e0-4f89-41d3-9a0c-0305e82c3301", true, false},
        {"UUID of digits only", "00000000-0000-4000-8000-100000000042", true, false},
        {"UUID of the largest digits", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", true, false},
        {"UUID of mixed case", "3F2504E0-4f89-41D3-9A0C-0305E82C3301", false, true},
        {"UUID with a dash moved", "3F2504E04-F89-41D3-9A0C-0305E82C3301", false, true},
        {"UUID without dashes", "3F2504E04F8941D39A0C0305E82C3301", false, true},
        {"UUID in braces", "{3F2504E0-4F89-41D3-9A0C-0305E82C3301}", false, true},
        {"empty", "", false, false},
        {"legacy number", "17", false, false},
        {"test id", "clip-a", false, false},
        {"18 bytes", std::string(18, 'i'), false, false},
        {"19 bytes", std::string(19, 'i'), false, true},
        {"hex digest", "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08", false, true},
        {"composed accent", "caf\u00e9", false, false},
        {"decomposed accent", "cafe\u0301", false, false},
        {"embedded zero", std::string("a\0b", 3), false, false},
        {"long imported id", std::string(300, 'x') + "-imported", false, true},
    };
}

TEST(PackedClipIDTest, EveryIDReadsBackAndComparesAsItsText) {
    const auto cases = clipIDCases();
    for (const auto& c : cases) {
        const PackedClipID id(c.id);
        EXPECT_EQ(id.str(), c.id) << c.name;
        EXPECT_EQ(std::string(id), c.id) << c.name;
        EXPECT_EQ(id.size(), c.id.size()) << c.name;
        EXPECT_EQ(id.empty(), c.id.empty()) << c.name;
        EXPECT_EQ(id.isPacked(), c.packed) << c.name;
        EXPECT_EQ(id.isOnHeap(), c.onHeap) << c.name;
        // The unpacked form gives a plain view of the text even when the id itself holds only the
        // UUID's bytes.
        EXPECT_EQ(id.unpacked().view(), c.id) << c.name;
        std::ostringstream written;
        // Streaming must write the full length, including the byte after an embedded zero.
        written << id;
        EXPECT_EQ(written.str(), c.id) << c.name;
        PackedClipID copy = id;
        PackedClipID moved = std::move(copy);
        EXPECT_TRUE(moved == id) << c.name;
        // Begins with a heap text, so the assignment has to replace owned memory with each of the
        // other forms in turn.
        PackedClipID assigned("something else entirely, and long enough for the heap");
        assigned = moved;
        EXPECT_EQ(assigned.str(), c.id) << c.name;
        // Every pair is tried, because the two ids may be stored in different forms. For example,
        // the uppercase UUID sorts before the lowercase one, as F is byte 0x46 and f is 0x66,
        // although both pack the same digits.
        for (const auto& other : cases) {
            const PackedClipID otherID(other.id);
            const std::string pair = std::string(c.name) + " / " + other.name;
            EXPECT_EQ(id == otherID, c.id == other.id) << pair;
            EXPECT_EQ(id == std::string_view(other.id), c.id == other.id) << pair;
            EXPECT_EQ(id.unpacked() == std::string_view(other.id), c.id == other.id) << pair;
            // The table sorts equal keys by id: the packed ids must sort as their texts do.
            EXPECT_EQ(id < otherID, c.id < other.id) << pair;
            // Only the sign of the result is used, as with std::string::compare.
            EXPECT_EQ(id.compare(other.id) < 0, c.id < other.id) << pair;
            EXPECT_EQ(id.compare(other.id) == 0, c.id == other.id) << pair;
        }
    }
}

TEST(PackedClipIDTest, RowsKeepEveryShapeOfIDThroughTheirStoredText) {
    for (const auto& c : clipIDCases()) {
        // The checksum is a packable UUID too, so a packed checksum stands beside every shape of
        // id.
        const ClipboardHistoryMetadata row(c.id, {ClipboardContentType::text}, Date(12.5), 3, 1, std::nullopt,
                                           "3F2504E0-4F89-41D3-9A0C-0305E82C3301", false, std::nullopt,
                                           std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                           std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        EXPECT_EQ(row.id.str(), c.id) << c.name;
        const std::string encoded = row.encode();
        const auto decoded = ClipboardHistoryMetadata::decode(encoded);
        // The id is checked as text before the rows are compared, so a failure names the field at
        // fault.
        EXPECT_EQ(decoded.id.str(), c.id) << c.name;
        EXPECT_EQ(decoded, row) << c.name;
        std::int64_t revision = -1;
        // The quick reader leaves a text with an escape (the embedded zero) to the full one.
        if (const auto quick = ClipboardHistoryMetadata::fromStoredText(encoded, revision)) {
            EXPECT_EQ(quick->id.str(), c.id) << c.name;
            EXPECT_EQ(*quick, row) << c.name;
        } else {
            // Being declined is accepted only for the id with a zero byte; any other id has to
            // take the quick path.
            EXPECT_NE(c.id.find('\0'), std::string::npos) << c.name << " was not read by the quick reader";
        }
    }
}

// A row built from edge values: dates before and exactly at the reference date, an empty but
// present category, a negative revision, and 20 content types. Only the last type differs, so a
// list that was shortened or reordered would be noticed.
ClipboardHistoryMetadata unusualRow() {
    std::vector<ClipboardContentType> types(20, ClipboardContentType::text);
    types[19] = ClipboardContentType::image;
    return ClipboardHistoryMetadata("not-a-uuid", types, Date(-12.5), 5, 7, Date(3.25), "SUM with spaces", true,
                                    Date(0), std::string("preview \u00e9"), std::string(""), std::int64_t{-4},
                                    Date(1e12), ClipboardItemKind::authored, std::nullopt, std::string("App"),
                                    std::string("org.example.app"), std::string("device-9"));
}

TEST(CompactRowFieldsTest, RowsOfUnusualShapeRoundTripThroughJsonExactly) {
    // The copies differ only in the checksum, which puts it into each storage form: a packed
    // digest, a packed UUID, a heap text of 90 bytes and the short inline text of the unchanged
    // row.
    auto digestRow = unusualRow();
    digestRow.checksum = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    auto uuidRow = unusualRow();
    uuidRow.checksum = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    auto longRow = unusualRow();
    longRow.checksum = std::string(90, 'c');
    const std::vector<ClipboardHistoryMetadata> rows = {
        unusualRow(), digestRow, uuidRow, longRow,
        ClipboardHistoryMetadata("id", {}, Date(1), 0, 0, std::nullopt, "", false, std::nullopt, std::nullopt,
                                 std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, std::nullopt)};
    for (const auto& row : rows) {
        const std::string encoded = row.encode();
        const auto decoded = ClipboardHistoryMetadata::decode(encoded);
        EXPECT_EQ(decoded, row);
        // Encoding once more must give the same bytes, which also catches a change that row
        // equality would overlook.
        EXPECT_EQ(decoded.encode(), encoded);
    }
    const auto row = unusualRow();
    // Pins down the number format: whole dates appear without a fraction, and 1e12 is written out
    // in full. The pin date 0 and the empty category are present values, so their keys are
    // written.
    EXPECT_EQ(
        row.encode(),
        R"({"id":"not-a-uuid","contentTypes":["text","text","text","text","text","text","text","text","text",)"
        R"("text","text","text","text","text","text","text","text","text","text","image"],"timestamp":-12.5,)"
        R"("size":5,"accessCount":7,"lastAccessed":3.25,"checksum":"SUM with spaces","isPinned":true,)"
        R"("pinnedAt":0,"previewText":"preview é","category":"","syncRevision":-4,"contentModifiedAt":1000000000000,)"
        R"("kind":"authored","sourceApplication":"App","sourceBundleIdentifier":"org.example.app",)"
        R"("originDeviceID":"device-9","isFavorite":false})");
}

TEST(CompactRowFieldsTest, ExtremeSyncRevisionsAndEachKindRoundTripThroughStoredText) {
    // Five revisions times three kinds give 15 rows, among them the one in which both fields are
    // absent.
    const std::vector<std::optional<std::int64_t>> revisions = {
        std::nullopt, 0, -4, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    const std::vector<std::optional<ClipboardItemKind>> kinds = {std::nullopt, ClipboardItemKind::captured,
                                                                 ClipboardItemKind::authored};
    for (const auto& revision : revisions) {
        for (const auto& kind : kinds) {
            auto row = unusualRow();
            // A short list, which the direct reader reads itself.
            row.contentTypes = {ClipboardContentType::text};
            row.syncRevision = revision;
            row.kind = kind;
            EXPECT_EQ(std::optional<std::int64_t>(row.syncRevision), revision);
            // An absent kind compares unequal to authored, so such a row does not count as
            // authored.
            EXPECT_EQ(row.isAuthoredRow(), kind == ClipboardItemKind::authored);
            const std::string encoded = row.encode();
            const auto decoded = ClipboardHistoryMetadata::decode(encoded);
            EXPECT_EQ(decoded, row) << encoded;
            // Checked apart from the row comparison, so that a fault in the compact type's own
            // equality cannot hide a wrong number.
            EXPECT_EQ(std::optional<std::int64_t>(decoded.syncRevision), revision) << encoded;
            EXPECT_EQ(std::optional<ClipboardItemKind>(decoded.kind), kind) << encoded;
            std::int64_t overviewRevision = 0;
            const auto direct = ClipboardHistoryMetadata::fromStoredText(encoded, overviewRevision);
            // The direct reader leaves the two extreme numbers to the other reading, as it may.
            if (!revision || (*revision != std::numeric_limits<std::int64_t>::min() &&
                              *revision != std::numeric_limits<std::int64_t>::max())) {
                ASSERT_TRUE(direct.has_value()) << encoded;
            }
            // Whether or not the reader had to take the text, whatever it returns must be right,
            // also for the extremes.
            if (direct) {
                EXPECT_EQ(*direct, row) << encoded;
            }
        }
    }
    // A reuse counts the revision on, an absent one as 1.
    auto row = unusualRow();
    row.syncRevision = std::nullopt;
    EXPECT_EQ(std::optional<std::int64_t>(row.withPromotedAccess(Date(9)).syncRevision), 2);
    row.syncRevision = 41;
    EXPECT_EQ(std::optional<std::int64_t>(row.withPromotedAccess(Date(9)).syncRevision), 42);
}

TEST(CompactRowFieldsTest, EachFieldStillTellsRowsApart) {
    const auto base = unusualRow();
    // Ten copies, each changed in one field; an eleventh is added further down. A field left out
    // of the comparison would make its copy equal to the base.
    std::vector<ClipboardHistoryMetadata> changed(10, base);
    changed[0].contentTypes.push_back(ClipboardContentType::file);
    changed[1].lastAccessed.reset();
    changed[2].pinnedAt = Date(1);
    changed[3].contentModifiedAt = std::nullopt;
    changed[4].previewText = std::nullopt;
    // The base category is empty, not absent, so taking it away has to count as a change.
    changed[5].category = std::nullopt;
    changed[6].category = std::string("Work");
    changed[7].kind = std::nullopt;
    changed[8].syncRevision = std::nullopt;
    // Takes the category away through the method instead of by assignment, and the result must
    // differ from the base in the same way.
    changed[9] = base.withCategory(std::nullopt);
    changed.push_back(base);
    // Longer by just the final character, so a comparison that stops at the shorter length would
    // miss it.
    changed.back().checksum = "SUM with spaces!";
    for (std::size_t i = 0; i < changed.size(); ++i) EXPECT_FALSE(changed[i] == base) << i;
    // The counterpart to the loop: an unchanged copy must be equal, or the checks above would
    // prove nothing.
    EXPECT_EQ(ClipboardHistoryMetadata(base), base);
}

} // namespace
} // namespace velmora
