/*
 * Runs the settings search against the catalog itself, from folding the typed text through scoring
 * to the ranked list. The catalog builds its entries from a set of availability switches, and the
 * matcher scores each entry against the folded query and orders those that match. The expected
 * values quote catalog texts and totals, so rewording, adding or moving a row can change results
 * here. Tab titles depend on the DISABLE_ACCOUNT environment variable, which the fixture keeps
 * unset around each test.
 */
#include "app/capture/ClipboardCaptureRule.hpp"
#include "app/settings/SettingsSearchCatalog.hpp"
#include "app/settings/SettingsSearchMatcher.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Keeps the order of the entries, so comparing two title lists checks the ranking as well as the
// members.
std::vector<std::string> titlesOf(const std::vector<SettingsSearchEntry>& entries) {
    std::vector<std::string> titles;
    for (const auto& entry : entries) titles.push_back(entry.title);
    return titles;
}

// Returns a reference into the given vector, which must outlive its use. An empty section accepts
// any section and yields the first match in catalog order. A missing row throws, which GoogleTest
// reports as a failure of that test.
const SettingsSearchEntry& entryTitled(const std::vector<SettingsSearchEntry>& entries, const std::string& title,
                                       const std::string& section = {}) {
    for (const auto& entry : entries)
        if (entry.title == title && (section.empty() || entry.section == section)) return entry;
    throw std::runtime_error("no entry " + title);
}

class SettingsSearchTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so the variable is cleared on both sides of a
    // test. A value set by the caller's shell or left by a failed test then cannot change the tab
    // titles.
    void SetUp() override { unsetenv("DISABLE_ACCOUNT"); }
    void TearDown() override { unsetenv("DISABLE_ACCOUNT"); }
};

TEST_F(SettingsSearchTest, FoldingIgnoresCaseAndAccentsAndTrims) {
    struct Case {
        const char* text;
        const char* folded;
    };
    // The third text writes é once as e with a combining accent and once as a single character,
    // and both must fold to a plain e. Folding can lengthen a text, as ß becomes ss, and it leaves
    // the dash in 1–9 alone.
    const Case cases[] = {
        {"Réglages", "reglages"},      {"  ÉCRAN\n", "ecran"},  {"e\xCC\x81t\xC3\xA9", "ete"},
        {"Straße", "strasse"},         {"\t \n", ""},           {"Paste item 1–9", "paste item 1–9"},
        {"Ñandú  ", "nandu"},          {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsSearchFolding::fold(c.text), c.folded) << c.text;
}

TEST_F(SettingsSearchTest, ScoresFollowTheFirstTestThatHolds) {
    const auto entries = SettingsSearchCatalog::entries(SettingsSearchAvailability::everything());
    struct Case {
        const char* title;
        const char* section;
        const char* query;
        int score;
    };
    // The scores seen here are 6 for a title that begins with the query, 5 for a later word of the
    // title that begins with it, 4 for a match elsewhere in the title, 3 for keywords or the tab's
    // title, 2 for the subtitle, 1 for the info text and 0 for no match. The first test that holds
    // decides, so "auto" gives 6 and not 5 on "Auto-paste permission".
    const Case cases[] = {
        {"Paste item 1–9", "Global Shortcuts", "paste", 6},
        {"Paste item 1–9", "Global Shortcuts", "PASTE", 6},
        {"Auto-paste permission", "Startup", "paste", 5},   // a hyphen separates words
        {"Auto-paste permission", "Startup", "auto", 6},    // the whole title wins over its first word
        {"Enable auto-paste", "Pasting", "auto-paste", 4},  // a separator never begins a word
        {"Enable auto-paste", "Pasting", "auto paste", 0},
        {"Appearance", "Startup", "dark mode", 3},          // the row's own keyword
        {"Startup", "Startup", "login item", 3},            // the section's keyword, on the section entry
        {"Launch at login", "Startup", "login item", 0},    // not repeated on its rows
        {"Play a sound", "Copy feedback", "hidden", 2},     // the subtitle
        {"Ignore rapid copies", "Filtering", "duplicate", 1}, // the info text
        {"Show clipboard history", "Global Shortcuts", "hotkeys", 3}, // the tab's title is context
        {"Disk encryption", "Security Status", "encryption", 5},
        {"Clear all stored data", "Maintenance", "", 0},
    };
    for (const auto& c : cases) {
        const auto& entry = entryTitled(entries, c.title, c.section);
        // The score function is handed a query that is already folded. The results function is
        // given raw text in the tests below and folds it on its own.
        EXPECT_EQ(SettingsSearchMatcher::score(entry, SettingsSearchFolding::fold(c.query)), c.score)
            << c.title << " / " << c.query;
    }
}

TEST_F(SettingsSearchTest, PasteRanksByScoreThenCatalogOrder) {
    const auto entries = SettingsSearchCatalog::entries(SettingsSearchAvailability::everything());
    // Equal scores keep catalog order, so the ranking needs a stable sort or an explicit
    // tie-break. A new catalog row that mentions paste belongs in this list, in the group of its
    // score.
    const std::vector<std::string> expected{
        "Paste item 1–9", "Paste Stack", "Paste next from stack", "Paste newest first",  // 6
        "Auto-paste permission", "Enable auto-paste", "Clear paste stack",               // 5
        "Startup", "Pasting", "Global Shortcuts", "Toggle stack recording", "Stack", "AI writing actions", // 3
        "Clear clipboard after pasting a secret"};                                        // 2
    EXPECT_EQ(titlesOf(SettingsSearchMatcher::results("paste", entries)), expected);
    EXPECT_EQ(titlesOf(SettingsSearchMatcher::results("  Pásté \n", entries)), expected)
        << "case, accents and surrounding blanks are ignored";
}

TEST_F(SettingsSearchTest, BlankQueriesAndMisspellingsFindNothing) {
    const auto entries = SettingsSearchCatalog::entries(SettingsSearchAvailability::everything());
    // Text that folds to nothing scores 0 on an entry, so a field holding only blanks gives an
    // empty list and not the whole catalog.
    for (const char* query : {"", " ", "\t\n", "zzzqqq"})
        EXPECT_TRUE(SettingsSearchMatcher::results(query, entries).empty()) << '"' << query << '"';
}

TEST_F(SettingsSearchTest, VelmoraAccountSectionComesBeforeTheSyncRow) {
    const auto entries = SettingsSearchCatalog::entries(SettingsSearchAvailability::everything());
    const auto found = SettingsSearchMatcher::results("velmora account", entries);
    // Stops the test before the two indexed reads below if fewer results come back. Both titles
    // begin with the query and so score alike, which leaves catalog order to put the section ahead
    // of its namesake row.
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(found[0].title, "Velmora Account");
    EXPECT_TRUE(found[0].isSectionEntry());
    EXPECT_EQ(found[1].title, "Velmora Account");
    EXPECT_EQ(found[1].section, "Sync");
}

TEST_F(SettingsSearchTest, LocalOnlyWordsFindTheFourSettingsAboutStayingOnThisComputer) {
    const auto entries = SettingsSearchCatalog::entries(SettingsSearchAvailability::everything());
    // None of these four titles contains the phrase, so the matches come from the entries' other
    // texts, such as keywords or subtitles.
    EXPECT_EQ(titlesOf(SettingsSearchMatcher::results("no cloud", entries)),
              (std::vector<std::string>{"Allow scripts and AI agents", "Load link previews on hover", "Sync",
                                        "Automatically check for updates"}));
}

TEST_F(SettingsSearchTest, CatalogSizeFollowsTheSwitchesAndIdsAreDistinct) {
    const auto none = SettingsSearchCatalog::entries({});
    // The fixed sections, the capture rules and the categories, without the Dock switch this
    // desktop has no use for.
    EXPECT_EQ(none.size(), 80u);
    // Every switch on: less the two about Touch ID and iCloud Keychain as well.
    const auto all = SettingsSearchCatalog::entries(SettingsSearchAvailability::everything());
    EXPECT_EQ(all.size(), 117u);
    std::set<std::string> ids;
    // The insert reports false for an id already in the set. Ids have to differ because the
    // sidebar picks a result by its id alone.
    for (const auto& entry : all) EXPECT_TRUE(ids.insert(entry.id()).second) << entry.id();
    for (const auto& entry : all) {
        // Rows name what this desktop has: the tray, the desktop keyring, the login password, an
        // administrator's policy file; and no model ships to label clips.
        for (const auto* text : {&entry.title, &entry.section}) {
            for (const char* macOnly : {"Touch ID", "iCloud", "Keychain", "MDM", "Biometric"})
                EXPECT_EQ(text->find(macOnly), std::string::npos) << *text;
        }
        // Both texts are optional and an absent one is skipped. This list differs from the one for
        // titles: "iCloud" and "Touch ID", for example, are refused in titles and sections but not
        // in these longer texts.
        for (const auto& optional : {entry.subtitle, entry.info}) {
            if (!optional) continue;
            // "classic Mac (CR) line endings" names the line endings, not this computer.
            for (const char* macOnly :
                 {"this Mac", "Macs", "new Mac", "System Settings", "menu bar", "Keychain", "on-device AI"})
                EXPECT_EQ(optional->find(macOnly), std::string::npos) << *optional;
        }
    }
}

TEST_F(SettingsSearchTest, ConditionalSectionsAppearOnlyUnderTheirSwitch) {
    struct Case {
        // A pointer to a member lets each table row name the switch it turns on, so one loop
        // serves them all.
        bool SettingsSearchAvailability::*flag;
        const char* section;
        const char* title;
    };
    const Case cases[] = {
        {&SettingsSearchAvailability::showsEnterprise, "Admin Policy", "Allow Policy File Overrides"},
        {&SettingsSearchAvailability::isAccountEnabled, "Devices", "Devices"},
        {&SettingsSearchAvailability::isAccountEnabled, "Sync", "Velmora Account"},
        {&SettingsSearchAvailability::isWebDAVEnabled, "Advanced", "WebDAV / Nextcloud"},
        {&SettingsSearchAvailability::isLocalPairingEnabled, "Advanced", "Advanced"},
        {&SettingsSearchAvailability::hasReviewItems, "Review", "Unreferenced files"},
        {&SettingsSearchAvailability::keepsRemovedClips, "Recently Deleted", "Clips"},
        {&SettingsSearchAvailability::isCrashReportingAvailable, "Usage data & crash reports", "Share crash reports"},
        {&SettingsSearchAvailability::isUpdaterAvailable, "Updates", "Check for Updates…"},
        {&SettingsSearchAvailability::isOnDeviceAIAvailable, "Automation & Network", "AI writing actions"},
    };
    // Compares section and title together, because a title such as "Velmora Account" occurs in
    // more than one section.
    const auto has = [](const std::vector<SettingsSearchEntry>& entries, const Case& c) {
        for (const auto& entry : entries)
            if (entry.section == c.section && entry.title == c.title) return true;
        return false;
    };
    for (const auto& c : cases) {
        // A fresh value for each case leaves the other switches at their defaults, so the row's
        // appearance can only come from the one flag set below.
        SettingsSearchAvailability availability;
        EXPECT_FALSE(has(SettingsSearchCatalog::entries(availability), c)) << c.title;
        availability.*c.flag = true;
        EXPECT_TRUE(has(SettingsSearchCatalog::entries(availability), c)) << c.title;
    }
}

TEST_F(SettingsSearchTest, AdvancedSectionKeywordsFollowBothSyncSwitches) {
    SettingsSearchAvailability pairingOnly;
    pairingOnly.isLocalPairingEnabled = true;
    const auto entries = SettingsSearchCatalog::entries(pairingOnly);
    const auto& advanced = entryTitled(entries, "Advanced");
    EXPECT_EQ(advanced.keywords, (std::vector<std::string>{"advanced", "pair", "multipeer", "iphone"}));
    // With WebDAV off its words are left out of the section's keywords, so the search does not
    // lead to a setting that is not shown.
    EXPECT_TRUE(SettingsSearchMatcher::results("webdav", entries).empty());

    SettingsSearchAvailability both = pairingOnly;
    both.isWebDAVEnabled = true;
    // The WebDAV words come before the pairing words, although pairing was switched on first here:
    // the order is the catalog's own. The temporary entries live until the end of this statement,
    // long enough for the reference taken from them.
    EXPECT_EQ(entryTitled(SettingsSearchCatalog::entries(both), "Advanced").keywords,
              (std::vector<std::string>{"advanced", "webdav", "nextcloud", "self hosted", "pair", "multipeer",
                                        "iphone"}));
}

TEST_F(SettingsSearchTest, CaptureRuleRowsAreTheRulesOwnTexts) {
    const auto entries = SettingsSearchCatalog::entries({});
    std::vector<std::string> rows;
    // The section's own entry has no matching rule, so it is left out before the lists are
    // compared.
    for (const auto& entry : entries)
        if (entry.section == "Capture Rules" && !entry.isSectionEntry()) rows.push_back(entry.title);
    std::vector<std::string> rules;
    for (const auto& rule : ClipboardCaptureRule::all()) rules.push_back(rule.title);
    // Order and number must agree as well as the texts. A new rule listed by the catalog passes
    // here without an edit, but it raises the totals of 80 and 117 checked above.
    EXPECT_EQ(rows, rules);
    EXPECT_EQ(entryTitled(entries, ClipboardCaptureRule::all().front().title).subtitle,
              ClipboardCaptureRule::all().front().subtitle);
}

TEST_F(SettingsSearchTest, BreadcrumbAndIdentity) {
    const auto entries = SettingsSearchCatalog::entries({});
    const auto& startup = entryTitled(entries, "Startup");
    EXPECT_EQ(startup.breadcrumb(), "General");
    // An id joins the tab's stored text, the section and the title with the unit separator
    // character. A hex escape in C++ takes in every hex digit that follows, so a name starting
    // with a digit or a letter from A to F would need the literal split after \x1f.
    EXPECT_EQ(startup.id(), "General\x1fStartup\x1fStartup");
    const auto& login = entryTitled(entries, "Launch at login");
    // A row's breadcrumb names tab and section, while the section's own entry above shows the tab
    // alone, as its title already is the section.
    EXPECT_EQ(login.breadcrumb(), "General \u203A Startup");
    const auto& off = entryTitled(entries, "Off", "Sync");
    EXPECT_EQ(off.id(), "AccountSync\x1fSync\x1fOff");
    EXPECT_EQ(off.breadcrumb(), "Account & Sync \u203A Sync");
    // The variable changes after the entry was built, so the breadcrumb must look up the tab's
    // title on each call. The id uses the stored text "AccountSync" instead of that title.
    setenv("DISABLE_ACCOUNT", "1", 1);
    EXPECT_EQ(off.breadcrumb(), "Sync \u203A Sync") << "the tab's title follows the accounts switch";
}

} // namespace
} // namespace velmora
