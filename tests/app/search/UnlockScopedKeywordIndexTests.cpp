#include "SearchTestSupport.hpp"

#include "app/search/UnlockScopedKeywordIndex.hpp"
#include "platform/foundation/Text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>

namespace velmora::testing {
namespace {

using Index = UnlockScopedKeywordIndex;

TEST(KeywordIndexCodingTest, PositionsCompressToDeltaCodedLEB128) {
    struct Case {
        std::vector<std::uint32_t> positions;
        Bytes bytes;
        std::vector<std::uint32_t> decoded;
    };
    const std::vector<Case> cases = {
        {{}, {}, {}},
        {{3, 130, 131}, {0x03, 0x7F, 0x01}, {3, 130, 131}},
        {{0, 300}, {0x00, 0xAC, 0x02}, {0, 300}},
        {{0, 300, 300}, {0x00, 0xAC, 0x02}, {0, 300}},
        {{300, 0}, {0x00, 0xAC, 0x02}, {0, 300}},
        {{0xFFFFFFFFu}, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, {0xFFFFFFFFu}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Index::compress(c.positions), c.bytes);
        EXPECT_EQ(Index::decompress(c.bytes), c.decoded);
    }
    // A number cut off by the end is dropped; bytes past the fifth of a number are skipped.
    EXPECT_EQ(Index::decompress(Bytes{0x05, 0x80}), (std::vector<std::uint32_t>{5}));
    EXPECT_EQ(Index::decompress(Bytes{0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x02}),
              (std::vector<std::uint32_t>{1, 3}));
}

// Trigrams of a text by the general Unicode path, independent of the index's fast paths.
std::set<std::string> trigramsOf(std::string_view text) {
    std::set<std::string> out;
    const std::string lower = Text::lowercased(text);
    const auto characters = Text::characters(lower);
    for (std::size_t i = 0; i + 3 <= characters.size(); ++i) {
        out.insert(std::string(characters[i]) + std::string(characters[i + 1]) + std::string(characters[i + 2]));
    }
    return out;
}

std::vector<std::string> haystacksOf(const VelmoraItem& item) {
    std::vector<std::string> out{item.preview.text, Text::prefix(item.content, 5000)};
    if (item.title) out.push_back(*item.title);
    if (item.linkTitle) out.push_back(*item.linkTitle);
    for (const auto& label : item.imageLabels) out.push_back(label);
    if (item.metadata && item.metadata->sourceApplication) out.push_back(*item.metadata->sourceApplication);
    return out;
}

class RandomCorpus {
public:
    explicit RandomCorpus(unsigned seed) : random_(seed) {}

    std::string text(std::size_t maxCharacters) {
        static const std::vector<std::string> alphabet = {"a", "b", "c", "A", "B", " ", "é", "E\u0301", "ß",
                                                          "\r\n", "\n", "-", "😀", "x", "ab", "İ"};
        std::uniform_int_distribution<std::size_t> length(0, maxCharacters);
        std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
        std::string out;
        for (std::size_t n = length(random_); n > 0; --n) out += alphabet[pick(random_)];
        return out;
    }

    std::vector<VelmoraItem> clips(std::size_t count) {
        std::vector<VelmoraItem> items;
        std::bernoulli_distribution coin(0.3);
        for (std::size_t i = 0; i < count; ++i) {
            VelmoraItem item = makeClip("id" + std::to_string(i), text(12), text(60));
            if (coin(random_)) item.title = text(8);
            if (coin(random_)) item.linkTitle = text(8);
            if (coin(random_)) item.imageLabels = {text(6), text(6)};
            if (coin(random_)) setSource(item, text(6));
            items.push_back(std::move(item));
        }
        return items;
    }

private:
    std::mt19937 random_;
};

TEST(KeywordIndexTest, CandidatesEqualABruteForceTrigramScanOnRandomTexts) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        RandomCorpus corpus(seed);
        const auto items = corpus.clips(150);
        Index index;
        index.rebuild(items, 5000);
        ASSERT_EQ(index.itemCount(), items.size());

        std::vector<std::set<std::string>> clipTrigrams;
        for (const auto& item : items) {
            std::set<std::string> all;
            for (const auto& haystack : haystacksOf(item)) all.merge(trigramsOf(haystack));
            clipTrigrams.push_back(std::move(all));
        }
        for (int n = 0; n < 60; ++n) {
            const std::string needle = corpus.text(5);
            std::vector<std::size_t> expected;
            const auto wanted = trigramsOf(needle);
            for (std::size_t p = 0; p < items.size(); ++p) {
                if (Text::characterCount(Text::lowercased(needle)) < 3 ||
                    std::includes(clipTrigrams[p].begin(), clipTrigrams[p].end(), wanted.begin(), wanted.end())) {
                    expected.push_back(p);
                }
            }
            if (Text::characterCount(needle) < 3) continue; // the index is not consulted
            EXPECT_EQ(index.candidatePositions(needle, items.size()), expected) << "seed " << seed << " needle " << needle;
        }
    }
}

TEST(KeywordIndexTest, SearchFindsExactlyWhatAFullScanFinds) {
    RandomCorpus corpus(42);
    const auto items = corpus.clips(300);
    Index index;
    index.rebuild(items, 5000);
    const FacetedQuery::MatchContext context{Date(), std::make_shared<Calendar>("UTC")};
    for (const std::string query : {"abc", "ab a", "AAB", "bb", "a", "xé", "c-c", "ba b"}) {
        const FacetedQuery parsed = FacetedQuery::parse(query);
        std::vector<std::string> expected;
        for (const auto& item : items) {
            if (parsed.matches(item, Text::prefix(item.content, 5000), context)) expected.push_back(item.id);
        }
        EXPECT_EQ(idsOf(index.search(items, query, items.size(), 5000, nullptr, context)), expected) << query;
    }
}

TEST(KeywordIndexTest, SearchNarrowsThenMatchesTheWholeQuery) {
    std::vector<VelmoraItem> items = {makeClip("0", "has abc here"), makeClip("1", "bcd only"),
                                      makeClip("2", "xx", "", {ClipboardContentType::image}),
                                      makeClip("3", "nothing"), makeClip("4", "abc again")};
    items[3].title = "ABC in the title";
    Index index;
    index.rebuild(items, 5000);
    const FacetedQuery::MatchContext context{Date(), std::make_shared<Calendar>("UTC")};
    auto search = [&](std::string_view query, std::size_t maxVisible = 10, Index::Predicate matching = nullptr) {
        return idsOf(index.search(items, query, maxVisible, 5000, matching, context));
    };
    EXPECT_EQ(search("abc"), (std::vector<std::string>{"0", "3", "4"}));
    EXPECT_EQ(search("ABC"), (std::vector<std::string>{"0", "3", "4"}));
    EXPECT_EQ(search("abcd"), std::vector<std::string>{}); // abc and bcd are in different clips
    EXPECT_EQ(search("zzz"), std::vector<std::string>{});
    EXPECT_EQ(search("xx"), (std::vector<std::string>{"2"})); // short: no index, matches decides
    EXPECT_EQ(search("is:image"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(search("abc", 1), (std::vector<std::string>{"0"}));
    EXPECT_EQ(search("abc", 10, [](const VelmoraItem& item) { return item.id != "0"; }),
              (std::vector<std::string>{"3", "4"}));
    // Candidates beyond the end of the list given are skipped.
    const std::vector<VelmoraItem> shorter(items.begin(), items.begin() + 2);
    EXPECT_EQ(idsOf(index.search(shorter, "abc", 10, 5000, nullptr, context)), (std::vector<std::string>{"0"}));
}

TEST(KeywordIndexTest, EachClipIsListedOncePerTrigramAndShortFieldsAddNothing) {
    VelmoraItem clip = makeClip("0", "abc", "xabcx");
    clip.title = "ABC";
    const std::vector<VelmoraItem> items = {clip, makeClip("1", "ab")};
    Index index;
    index.rebuild(items, 5000);
    EXPECT_EQ(index.candidatePositions("abc", 2), (std::vector<std::size_t>{0}));
    EXPECT_EQ(index.candidatePositions("ab", 2), (std::vector<std::size_t>{0, 1}));
}

TEST(KeywordIndexTest, OnlyTheFirst5000CharactersOfContentAreIndexed) {
    const std::vector<VelmoraItem> items = {makeClip("0", "p", std::string(4998, 'x') + "needle")};
    Index index;
    index.rebuild(items, 5000);
    EXPECT_TRUE(index.candidatePositions("xne", 1) == (std::vector<std::size_t>{0}));
    EXPECT_TRUE(index.candidatePositions("eed", 1).empty());
}

TEST(KeywordIndexTest, EmptyCorpusAndClearing) {
    Index index;
    index.rebuild({}, 5000);
    EXPECT_EQ(index.itemCount(), 0u);
    EXPECT_EQ(index.trigramCount(), 0u);
    EXPECT_TRUE(index.candidatePositions("abc", 0).empty());

    const std::vector<VelmoraItem> items = {makeClip("0", "hello world")};
    index.rebuild(items, 5000);
    EXPECT_NE(index.fingerprint(), 0u);
    EXPECT_GT(index.trigramCount(), 0u);
    index.clear();
    EXPECT_EQ(index.itemCount(), 0u);
    EXPECT_EQ(index.fingerprint(), 0u);
    EXPECT_TRUE(index.search(items, "hello", 10, 5000).empty());
}

TEST(KeywordIndexTest, StoredOverviewsAreIndexedEntryByEntry) {
    Index index;
    index.beginBuild(3, 77);
    index.indexOverview({"first preview", "Title", "a note", std::nullopt, "searchable body"}, {"tree"}, "Mail", 0);
    index.indexOverview({"second", std::nullopt, std::nullopt, "link text", "second"}, {}, std::nullopt, 2);
    index.finishRebuild();
    EXPECT_EQ(index.itemCount(), 3u);
    EXPECT_EQ(index.fingerprint(), 77u);
    for (const char* needle : {"title", "note", "body", "tree", "mail"}) {
        EXPECT_EQ(index.candidatePositions(needle, 3), (std::vector<std::size_t>{0})) << needle;
    }
    EXPECT_EQ(index.candidatePositions("link", 3), (std::vector<std::size_t>{2}));
    EXPECT_EQ(index.candidatePositions("sec", 3), (std::vector<std::size_t>{2}));
}

TEST(KeywordIndexTest, LargeCorporaAndPositionsOutOfOrder) {
    // Enough distinct trigrams that the build writes its lists in several batches.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> letter(0, 39);
    std::vector<VelmoraItem> items;
    for (int i = 0; i < 1300; ++i) {
        std::string text(2500, ' ');
        for (char& c : text) c = "abcdefghijklmnopqrstuvwxyz0123456789 .-/"[letter(random)];
        items.push_back(makeClip(std::to_string(i), "p", text));
    }
    Index index;
    index.rebuild(items, 5000);
    // Single-trigram needles: the candidates are exactly the clips that hold them.
    for (const std::string needle : {"abc", "q9z", "x-y", "k.m", "zz0"}) {
        std::vector<std::size_t> expected;
        for (std::size_t p = 0; p < items.size(); ++p) {
            if (items[p].content.find(needle) != std::string::npos) expected.push_back(p);
        }
        EXPECT_EQ(index.candidatePositions(needle, items.size()), expected) << needle;
    }

    Index unordered;
    unordered.beginBuild(3, 1);
    unordered.indexOverview({"shared text", std::nullopt, std::nullopt, std::nullopt, "shared text"}, {}, std::nullopt, 2);
    unordered.indexOverview({"shared words", std::nullopt, std::nullopt, std::nullopt, "shared words"}, {}, std::nullopt, 0);
    unordered.finishRebuild();
    EXPECT_EQ(unordered.candidatePositions("shared", 3), (std::vector<std::size_t>{0, 2}));
}

// The store's index is fed in batches of rows in the store's order, each batch in
// position order, and the batches in no order of position: whatever the order the
// entries come in, the index holds the same lists as one built in position order.
TEST(KeywordIndexTest, EntriesInAnyOrderGiveTheIndexOfTheListInOrder) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> letter(0, 29);
    constexpr std::uint32_t clips = 3000;
    std::vector<std::string> texts;
    for (std::uint32_t i = 0; i < clips; ++i) {
        // Some texts with a non-ASCII letter: their trigrams go through the map.
        std::string text(40 + i % 200, ' ');
        for (char& c : text) c = "abcdefghijklmnopqrstuvwxyz .-/"[letter(random)];
        if (i % 7 == 0) text += " caf\xC3\xA9s";
        texts.push_back(std::move(text));
    }
    const auto build = [&texts](const std::vector<std::uint32_t>& order) {
        auto index = std::make_unique<Index>();
        index->beginBuild(clips, 3);
        for (const std::uint32_t position : order) {
            index->indexOverview(
                Index::Overview{texts[position], std::nullopt, std::nullopt, std::nullopt, texts[position]}, {},
                std::nullopt, position);
        }
        index->finishRebuild();
        return index;
    };
    std::vector<std::uint32_t> inOrder(clips);
    for (std::uint32_t i = 0; i < clips; ++i) inOrder[i] = i;
    std::vector<std::uint32_t> shuffled = inOrder;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<std::uint32_t> inRuns = shuffled;
    for (std::size_t start = 0; start < inRuns.size(); start += 256) {
        std::sort(inRuns.begin() + static_cast<std::ptrdiff_t>(start),
                  inRuns.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(start + 256, inRuns.size())));
    }
    std::vector<std::uint32_t> backwards(inOrder.rbegin(), inOrder.rend());
    const auto expected = build(inOrder);
    struct Case {
        const char* name;
        const std::vector<std::uint32_t>& order;
    };
    for (const Case& c : {Case{"shuffled", shuffled}, Case{"in runs", inRuns}, Case{"backwards", backwards}}) {
        const auto index = build(c.order);
        EXPECT_EQ(index->trigramCount(), expected->trigramCount()) << c.name;
        EXPECT_EQ(index->compressedBytes(), expected->compressedBytes()) << c.name;
        for (const std::string needle : {"abc", "xyz", "a b", "q-r", "af\xC3\xA9", "f\xC3\xA9s", "zz.", "k/m"}) {
            std::vector<std::size_t> holding;
            for (std::size_t p = 0; p < texts.size(); ++p) {
                if (texts[p].find(needle) != std::string::npos) holding.push_back(p);
            }
            const auto found = index->candidatePositions(needle, clips);
            EXPECT_EQ(found, expected->candidatePositions(needle, clips)) << c.name << " " << needle;
            // Trigram candidates hold every clip that holds the needle.
            EXPECT_TRUE(std::includes(found.begin(), found.end(), holding.begin(), holding.end()))
                << c.name << " " << needle;
        }
    }
}

// A build that takes the lists of an older index over, its positions moved by the rows added and
// removed since, and indexes only the new rows, holds the lists a build of every row makes: the
// same trigrams, the same bytes, the same candidates.
TEST(KeywordIndexTest, ListsTakenOverWithTheirPositionsMovedAreTheListsOfAWholeBuild) {
    std::mt19937 random(17);
    // Few letters, so that most lists hold most rows and their gaps need one byte or two.
    std::uniform_int_distribution<int> letter(0, 7);
    const auto text = [&random, &letter] {
        std::string made(12, ' ');
        for (char& c : made) c = "abcdefg "[letter(random)];
        return made;
    };
    constexpr int olderRows = 900;
    std::vector<std::string> older;
    for (int i = 0; i < olderRows; ++i) older.push_back(text());
    // A row of the newer list: an older row taken over (its older position), or a new text.
    struct Row {
        int older = -1;
        std::string text;
    };
    const auto unchanged = [&older] {
        std::vector<Row> rows;
        for (int i = 0; i < static_cast<int>(older.size()); ++i) rows.push_back({i, older[i]});
        return rows;
    };
    const auto inserted = [&text](std::vector<Row> rows, std::size_t at, int count) {
        for (int i = 0; i < count; ++i) rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), Row{-1, text()});
        return rows;
    };
    const auto erased = [](std::vector<Row> rows, std::size_t from, std::size_t until) {
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(from), rows.begin() + static_cast<std::ptrdiff_t>(until));
        return rows;
    };
    struct Case {
        const char* change;
        std::vector<Row> rows;
    };
    const std::vector<Case> cases = {
        {"nothing", unchanged()},
        {"a row at the top", inserted(unchanged(), 0, 1)},
        {"a row below three pinned ones", inserted(unchanged(), 3, 1)},
        {"a row at the top, the oldest gone", erased(inserted(unchanged(), 0, 1), olderRows, olderRows + 1)},
        {"a row edited in place", [&] {
             auto rows = unchanged();
             rows[450] = Row{-1, text()};
             return rows;
         }()},
        {"a block gone from the middle", erased(unchanged(), 200, 380)},
        {"rows added in several places", inserted(inserted(inserted(unchanged(), 800, 2), 300, 40), 0, 150)},
        {"all but the last row gone", erased(unchanged(), 0, olderRows - 1)},
        {"every row new", [&] {
             std::vector<Row> rows;
             for (int i = 0; i < 20; ++i) rows.push_back({-1, text()});
             return rows;
         }()},
    };
    const auto overview = [](const std::string& body) {
        return Index::Overview{body, std::nullopt, std::nullopt, std::nullopt, body};
    };
    Index olderIndex;
    olderIndex.beginBuild(older.size(), 1);
    for (std::size_t i = 0; i < older.size(); ++i) {
        olderIndex.indexOverview(overview(older[i]), {}, std::nullopt, static_cast<std::uint32_t>(i));
    }
    olderIndex.finishRebuild();
    for (const Case& c : cases) {
        Index whole;
        whole.beginBuild(c.rows.size(), 2);
        Index kept;
        kept.beginBuild(c.rows.size(), 2);
        std::vector<std::uint32_t> newPositions(older.size(), Index::notCarried);
        for (std::size_t p = 0; p < c.rows.size(); ++p) {
            const Row& row = c.rows[p];
            whole.indexOverview(overview(row.text), {}, std::nullopt, static_cast<std::uint32_t>(p));
            if (row.older >= 0) {
                newPositions[static_cast<std::size_t>(row.older)] = static_cast<std::uint32_t>(p);
            } else {
                kept.indexOverview(overview(row.text), {}, std::nullopt, static_cast<std::uint32_t>(p));
            }
        }
        whole.finishRebuild();
        ASSERT_TRUE(kept.carryOver(olderIndex, older.size(), std::move(newPositions))) << c.change;
        kept.finishRebuild();
        EXPECT_EQ(kept.itemCount(), c.rows.size()) << c.change;
        EXPECT_EQ(kept.trigramCount(), whole.trigramCount()) << c.change;
        EXPECT_EQ(kept.compressedBytes(), whole.compressedBytes()) << c.change;
        // Every trigram the texts can hold, and a few longer needles.
        std::vector<std::string> needles = {"bcdef", "fa g", "gg gg"};
        for (const char a : std::string("abcdefg ")) {
            for (const char b : std::string("abcdefg ")) {
                for (const char d : std::string("abcdefg ")) needles.push_back({a, b, d});
            }
        }
        for (const std::string& needle : needles) {
            EXPECT_EQ(kept.candidatePositions(needle, c.rows.size()), whole.candidatePositions(needle, c.rows.size()))
                << c.change << ": " << needle;
        }
    }
}

// 100,000 stored clips of the form load-<n>-<ten digits>-text, indexed entry by entry as the
// store's index is built: every clip is listed under every trigram of its text, so a search by
// any part of three characters or more (the whole text, the digits, the prefix) finds it.
TEST(KeywordIndexTest, EveryOneOfAHundredThousandStoredClipsIsACandidateForItsOwnText) {
    constexpr std::uint32_t clips = 100000;
    std::mt19937 random(93);
    std::vector<std::string> texts;
    texts.reserve(clips);
    for (std::uint32_t i = 0; i < clips; ++i) {
        std::string digits(10, '0');
        for (char& c : digits) c = static_cast<char>('0' + random() % 10);
        texts.push_back("load-" + std::to_string(i) + "-" + digits + "-text");
    }
    Index index;
    index.beginBuild(clips, 1);
    for (std::uint32_t i = 0; i < clips; ++i) {
        index.indexOverview(Index::Overview{texts[i], std::nullopt, std::nullopt, std::nullopt, texts[i]}, {},
                            std::nullopt, i);
    }
    index.finishRebuild();
    ASSERT_EQ(index.itemCount(), clips);

    // Each trigram's list is exactly the clips whose text holds it, in order. The texts use
    // 18 characters, so a trigram is one of 18^3 slots.
    const std::string alphabet = "0123456789-loadtex";
    const auto slot = [&alphabet](std::string_view trigram) {
        std::size_t at = 0;
        for (const char c : trigram) at = at * alphabet.size() + alphabet.find(c);
        return at;
    };
    std::vector<std::vector<std::size_t>> expected(alphabet.size() * alphabet.size() * alphabet.size());
    for (std::uint32_t i = 0; i < clips; ++i) {
        for (std::size_t at = 0; at + 3 <= texts[i].size(); ++at) {
            auto& positions = expected[slot(std::string_view(texts[i]).substr(at, 3))];
            if (positions.empty() || positions.back() != i) positions.push_back(i);
        }
    }
    for (const char a : alphabet) {
        for (const char b : alphabet) {
            for (const char c : alphabet) {
                const std::string trigram{a, b, c};
                const auto& positions = expected[slot(trigram)];
                if (positions.empty()) continue;
                EXPECT_EQ(index.candidatePositions(trigram, clips), positions) << trigram;
            }
        }
    }

    // And end to end, for a clip in every ten thousand or so.
    for (std::uint32_t i = 0; i < clips; i += 9973) {
        const std::string& text = texts[i];
        const std::size_t dash = text.find('-', 5);
        for (const std::string& query : {text, text.substr(dash + 1, 10), text.substr(0, dash + 1)}) {
            const auto found = index.candidatePositions(query, clips);
            EXPECT_TRUE(std::binary_search(found.begin(), found.end(), std::size_t{i})) << query;
        }
    }
}

TEST(KeywordIndexTest, FingerprintFollowsIdentityFieldsNotContent) {
    std::vector<VelmoraItem> items = {makeClip("a", "one", "alpha"), makeClip("b", "two", "bravo")};
    const auto base = Index::fingerprint(items);
    EXPECT_EQ(Index::fingerprint(items), base);

    auto changed = items;
    changed[0].content = "omega"; // same checksum, preview and length
    EXPECT_EQ(Index::fingerprint(changed), base);

    std::vector<std::function<void(std::vector<VelmoraItem>&)>> edits = {
        [](auto& v) { v[0].title = "t"; },
        [](auto& v) { v[0].linkTitle = ""; },
        [](auto& v) { setSource(v[1], "Mail"); },
        [](auto& v) { std::swap(v[0], v[1]); },
        [](auto& v) { v[0].content += "!"; },
        [](auto& v) { v[0].checksum = "other"; },
        [](auto& v) { v[1].imageLabels = {"x"}; },
        [](auto& v) { v.pop_back(); },
    };
    std::set<std::uint64_t> seen{base};
    for (const auto& edit : edits) {
        auto copy = items;
        edit(copy);
        EXPECT_TRUE(seen.insert(Index::fingerprint(copy)).second);
    }
}

TEST(KeywordIndexTest, ClearingDuringSearchesShowsWholeOrEmptyIndex) {
    std::vector<VelmoraItem> items;
    for (int i = 0; i < 2000; ++i) items.push_back(makeClip(std::to_string(i), "common text " + std::to_string(i)));
    Index index;
    index.rebuild(items, 5000);
    std::atomic<bool> stop = false;
    std::thread reader([&] {
        while (!stop) {
            const auto found = index.candidatePositions("common", items.size()).size();
            EXPECT_TRUE(found == 0 || found == items.size()) << found;
        }
    });
    for (int i = 0; i < 20; ++i) {
        index.clear();
        index.rebuild(items, 5000);
    }
    stop = true;
    reader.join();
}

} // namespace
} // namespace velmora::testing
