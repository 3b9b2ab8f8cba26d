#include "app/capture/CopySourceAttribution.hpp"
#include "app/capture/CopySourceCandidates.hpp"
#include "app/capture/DeclaredPasteboardTypes.hpp"
#include "app/security/secrets/BrowserCopyHeuristic.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Departed = CopySourceAttribution::DepartedApp;

TEST(CopySourceAttributionTest, ListsEachApplicationLeftSinceTheLastChangeOnce) {
    CopySourceAttribution attribution;
    attribution.recordDeparture("Text Editor", "org.gnome.TextEditor", 5);
    attribution.recordDeparture("Firefox", "firefox", 5);
    attribution.recordDeparture("Text Editor", "org.gnome.TextEditor", 5);
    attribution.recordDeparture("Firefox", "firefox", 5);
    attribution.recordDeparture(std::nullopt, std::nullopt, 5);
    EXPECT_EQ(attribution.departed, (std::vector<Departed>{{"Text Editor", "org.gnome.TextEditor", 5}, {"Firefox", "firefox", 5}}));

    EXPECT_TRUE(attribution.departedCandidates(6).empty()) << "a newer change drops the older departures";
    attribution.recordDeparture("Terminal", "org.gnome.Terminal", 6);
    attribution.recordDeparture("Files", "org.gnome.Nautilus", 7);
    EXPECT_EQ(attribution.departedCandidates(7), (std::vector<Departed>{{"Files", "org.gnome.Nautilus", 7}}));
    EXPECT_EQ(attribution.departed.size(), 1u) << "candidates are taken for good";
}

TEST(CopySourceCandidatesTest, TheBrowserIsTheFirstKnownBrowserIdentity) {
    struct Case {
        std::vector<std::optional<std::string>> ids;
        std::optional<std::string> browser;
    };
    const std::vector<Case> cases{
        {{std::nullopt, "google-chrome-beta"}, "google-chrome-beta"},
        {{"", "org.gnome.Terminal", "firefox", "chromium"}, "firefox"},
        {{"com.google.Chrome.Dev"}, "com.google.Chrome.Dev"},
        {{"Google-Chrome", "FIREFOX", "my-google-chrome"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        CopySourceCandidates candidates;
        candidates.bundleIDs = c.ids;
        EXPECT_EQ(candidates.browserBundleID(), c.browser);
    }
    EXPECT_FALSE(BrowserCopyHeuristic::isKnownBrowser(std::optional<std::string>()));
    EXPECT_TRUE(BrowserCopyHeuristic::isKnownBrowser(std::optional<std::string>("org.mozilla.firefox")));
}

TEST(DeclaredPasteboardTypesTest, ListsTheContentsTypes) {
    MemoryPasteboard pasteboard;
    EXPECT_TRUE(DeclaredPasteboardTypes::of(pasteboard).types.empty());
    pasteboard.simulateExternalCopy({{"text/html", {}}, {"image/png", {1}}});
    const auto declared = DeclaredPasteboardTypes::of(pasteboard);
    EXPECT_TRUE(declared.contains("image/png"));
    EXPECT_FALSE(declared.contains("image/tiff"));
}

} // namespace
} // namespace velmora
