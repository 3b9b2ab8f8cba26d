#include "app/popup/linkpreview/LinkHoverMetadataFetcher.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/linkpreview/LinkPreviewFakes.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::publicResolver;
using testing::ScriptedTransport;

std::string pageTitled(const std::string& title) {
    return "<title>" + title + "</title><meta name=description content=d>";
}

class LinkHoverMetadataFetcherTest : public ::testing::Test {
protected:
    std::optional<LinkFetchedMetadata> fetchAndStore(const std::string& clip, const std::string& link,
                                                     CancellationToken caller = {}) {
        auto handle = spawn(main_, fetcher_.fetchAndStore(clip, link, caller));
        main_.runUntilIdle();
        EXPECT_TRUE(handle.isDone());
        return handle.result();
    }

    // Caches `count` clips "c0", "c1" … through real fetches.
    void storeClips(int from, int to) {
        for (int i = from; i < to; ++i) {
            const std::string link = "https://example.com/p" + std::to_string(i);
            transport_.html(link, pageTitled("Page " + std::to_string(i)));
            ASSERT_TRUE(fetchAndStore("c" + std::to_string(i), link).has_value()) << i;
        }
    }

    ManualExecutor main_;
    ScriptedTransport transport_;
    int resolverCalls_ = 0;
    LinkHoverMetadataFetcher fetcher_{main_, transport_.function(), [this](const std::string& host) {
                                          ++resolverCalls_;
                                          return publicResolver()(host);
                                      }};
};

TEST_F(LinkHoverMetadataFetcherTest, CanFetchPreviewFollowsTheSwitchTheCacheAndTheLink) {
    auto defaults = UserDefaults::makeInMemory();
    const std::string link = "https://example.com/story";
    EXPECT_FALSE(fetcher_.canFetchPreview("c", link, *defaults)); // absent means off
    defaults->set(LinkHoverPreviewPreferences::key, "true");
    EXPECT_FALSE(fetcher_.canFetchPreview("c", link, *defaults)); // not a truth value
    defaults->set(LinkHoverPreviewPreferences::key, 1);
    EXPECT_FALSE(fetcher_.canFetchPreview("c", link, *defaults));
    defaults->set(LinkHoverPreviewPreferences::key, false);
    EXPECT_FALSE(fetcher_.canFetchPreview("c", link, *defaults));
    defaults->set(LinkHoverPreviewPreferences::key, true);
    EXPECT_TRUE(fetcher_.canFetchPreview("c", link, *defaults));
    EXPECT_TRUE(fetcher_.canFetchPreview("c", "  \n" + link + " \t", *defaults));
    EXPECT_FALSE(fetcher_.canFetchPreview("c", "http://example.com/story", *defaults));
    EXPECT_FALSE(fetcher_.canFetchPreview("c", "just words", *defaults));

    transport_.html(link, pageTitled("Story"));
    ASSERT_TRUE(fetchAndStore("c", link).has_value());
    EXPECT_FALSE(fetcher_.canFetchPreview("c", link, *defaults));
    fetcher_.removeCached("c");
    EXPECT_EQ(fetcher_.cached("c"), std::nullopt);
    EXPECT_TRUE(fetcher_.canFetchPreview("c", link, *defaults));
}

TEST_F(LinkHoverMetadataFetcherTest, CacheKeeps64EntriesEvictingTheOldestStored) {
    storeClips(0, 64);
    EXPECT_EQ(fetcher_.cached("c0")->title, "Page 0");
    // Reading does not protect an entry; storing one again makes it newest.
    const std::size_t sentBefore = transport_.sent().size();
    EXPECT_EQ(fetchAndStore("c1", "https://example.com/p1")->title, "Page 1"); // a cache hit
    EXPECT_EQ(transport_.sent().size(), sentBefore);
    fetcher_.removeCached("c1");
    storeClips(1, 2); // c1 stored again: now the newest, 64 entries still
    EXPECT_TRUE(fetcher_.cached("c0").has_value());

    storeClips(64, 65); // the 65th distinct clip evicts c0, the oldest stored
    EXPECT_EQ(fetcher_.cached("c0"), std::nullopt);
    EXPECT_TRUE(fetcher_.cached("c2").has_value());
    EXPECT_TRUE(fetcher_.cached("c1").has_value());
    storeClips(65, 66); // then c2
    EXPECT_EQ(fetcher_.cached("c2"), std::nullopt);
    EXPECT_TRUE(fetcher_.cached("c1").has_value());
}

TEST_F(LinkHoverMetadataFetcherTest, FailuresAreNotCachedAndRefusedLinksSendNothing) {
    const std::string link = "https://example.com/later";
    EXPECT_EQ(fetchAndStore("c", link), std::nullopt); // the transport fails
    EXPECT_EQ(transport_.sent().size(), 1u);
    transport_.html(link, pageTitled("Later"));
    EXPECT_EQ(fetchAndStore("c", link)->title, "Later");
    EXPECT_EQ(transport_.sent().size(), 2u);

    const int resolverCallsBefore = resolverCalls_;
    for (const char* refused : {"not a link", "https://example.com/reset?token=abc", "https://localhost/x"}) {
        EXPECT_EQ(fetchAndStore("r", refused), std::nullopt) << refused;
    }
    EXPECT_EQ(transport_.sent().size(), 2u);
    EXPECT_EQ(resolverCalls_, resolverCallsBefore);
}

TEST_F(LinkHoverMetadataFetcherTest, ACancelledCallerGetsNothingAndNothingIsStored) {
    const std::string link = "https://example.com/x";
    transport_.html(link, pageTitled("X"));
    CancellationSource caller;
    transport_.beforeAnswer = [&caller] { caller.cancel(); };
    EXPECT_EQ(fetchAndStore("c", link, caller.token()), std::nullopt);
    EXPECT_EQ(transport_.sent().size(), 1u); // the fetch ran to its end
    EXPECT_EQ(fetcher_.cached("c"), std::nullopt);
}

} // namespace
} // namespace velmora
