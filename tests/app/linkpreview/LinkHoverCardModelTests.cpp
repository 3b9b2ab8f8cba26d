/*
 * Checks how a hover card is built from a link, an optional local title and optional fetched
 * metadata, and when the card offers to load details. Most tests go through one helper and compare
 * single display fields. The last one combines the state of the card with the preview preference,
 * held in an in-memory store so that real settings stay untouched.
 */
#include "app/popup/linkpreview/LinkHoverCardModel.hpp"
#include "app/popup/linkpreview/LinkHoverMetadataFetcher.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

LinkHoverCardModel built(const std::string& link, std::optional<std::string> local = std::nullopt,
                         std::optional<LinkFetchedMetadata> fetched = std::nullopt) {
    // A link that gives no model is reported as a failure, and an empty model is returned so the
    // test can go on without reading an empty optional.
    auto model = LinkHoverCardModel::build(link, local, fetched, false);
    EXPECT_TRUE(model.has_value()) << link;
    return model.value_or(LinkHoverCardModel{});
}

TEST(LinkHoverCardModelTest, HostSiteNameMonogramAndBreadcrumb) {
    const auto model = built("  https://www.Example.org\xE2\x80\x8B/a/b/c/d  ");
    EXPECT_EQ(model.fullURL, "https://www.Example.org/a/b/c/d");
    EXPECT_EQ(model.siteName, "Example.org");
    EXPECT_EQ(model.monogram, "E");
    EXPECT_EQ(model.breadcrumbURL, "https://www.Example.org \u203A a \u203A b \u203A c \u203A \u2026");
    EXPECT_EQ(built("https://example.org/a/b/c").breadcrumbURL, "https://example.org \u203A a \u203A b \u203A c");
    EXPECT_EQ(built("HTTPS://example.org").breadcrumbURL, "https://example.org");
    EXPECT_EQ(built("https://example.org/caf%C3%A9").breadcrumbURL, "https://example.org \u203A caf\xC3\xA9");
    EXPECT_EQ(built("https://www./x").monogram, "\u2022");
    for (const char* notALink : {"", "   ", "mailto:someone@example.org", "/just/a/path", "no link here"}) {
        EXPECT_EQ(LinkHoverCardModel::build(notALink, std::nullopt, std::nullopt, false), std::nullopt) << notALink;
    }
}

TEST(LinkHoverCardModelTest, TitleFallsBackThroughTheCandidates) {
    // Without any title the last path part is used: the extension goes, and "-" and "_" turn into
    // spaces.
    const std::string link = "https://example.org/blog/my-first_post.html";
    EXPECT_EQ(built(link).title, "my first post");
    EXPECT_EQ(built(link, "  Local\xE2\x80\x8E title ").title, "Local title");
    // A fetched title comes before the local one, but only if it isn't blank.
    EXPECT_EQ(built(link, "Local", LinkFetchedMetadata{"   ", "desc", std::nullopt}).title, "Local");
    EXPECT_EQ(built(link, std::nullopt, LinkFetchedMetadata{"Fetched", "desc", std::nullopt}).title, "Fetched");
    EXPECT_EQ(built("https://www.example.org/").title, "example.org");
    // The leading dot doesn't start an extension here, or the title would end up empty.
    EXPECT_EQ(built("https://example.org/.profile").title, ".profile");

    const auto fetched = built(link, "Local", LinkFetchedMetadata{"T", "D", std::nullopt});
    EXPECT_EQ(fetched.siteName, "example.org");
    EXPECT_EQ(fetched.descriptionText, "D");
    EXPECT_TRUE(fetched.hasFetchedDetails);
    EXPECT_EQ(fetched.localLinkTitle, "Local");
    EXPECT_EQ(built(link, std::nullopt, LinkFetchedMetadata{"T", std::nullopt, "Site"}).siteName, "Site");
}

TEST(LinkHoverCardModelTest, OffersLoadDetailsOnlyForAFreshSafeCardWithPreviewsOff) {
    auto defaults = UserDefaults::makeInMemory();
    auto card = built("https://example.org/story");
    // The preference has not been set yet, which counts as previews being off.
    EXPECT_TRUE(card.offersLoadDetails(*defaults));

    defaults->set(LinkHoverPreviewPreferences::key, true);
    EXPECT_FALSE(card.offersLoadDetails(*defaults));
    // Turned off again so that the refusals below come from the cards themselves and not from the
    // preference.
    defaults->set(LinkHoverPreviewPreferences::key, false);

    auto loading = card;
    loading.isLoading = true;
    auto failed = card;
    failed.detailsUnavailable = true;
    const auto withDetails = built("https://example.org/story", std::nullopt, LinkFetchedMetadata{"T"});
    for (const LinkHoverCardModel* state : std::vector<const LinkHoverCardModel*>{&loading, &failed, &withDetails})
        EXPECT_FALSE(state->offersLoadDetails(*defaults));
    EXPECT_FALSE(built("https://example.org/unsubscribe").offersLoadDetails(*defaults));
    EXPECT_FALSE(built("http://example.org/story").offersLoadDetails(*defaults));
}

} // namespace
} // namespace velmora
