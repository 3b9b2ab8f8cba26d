/*
 * Runs the self-test's integration checks against a clipboard history and a sensitive-app list
 * held over in-memory settings, and compares the reported lines with the expected wording. The
 * fixture gathers both, with a journal callback, into one environment; a test changes the data or
 * the environment, calls run() and picks lines by position or by words. The report's order is
 * fixed: intent catalogue, Ctrl+K panel, sensitive-app list. So front() belongs to the first part
 * and back() to the last. The last test calls the undo step directly on lists left as a stopped
 * run would leave them.
 */
#include "app/security/privacy/SensitiveAppList.hpp"
#include "app/selftest/SelfTestIntegrationChecks.hpp"
#include "tests/app/history_loading/LoadingFixture.hpp"
#include "tests/app/selftest_checks/RecordingReporter.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using Checks = SelfTestIntegrationChecks;
using Shortcut = VelmoraIntents::Shortcut;

const std::string probe(Checks::probeName);

class IntegrationChecksTest : public LoadingFixture {
protected:
    IntegrationChecksTest() {
        useHistory(make(false));
        environment.clips = &manager->history();
        environment.sensitiveApps = &sensitiveApps;
        // The suffix is worked out at the moment of the note, so an entry without "(probe listed)"
        // proves that the note came before the add.
        environment.journalNote = [this](const std::string& key, const std::string& value) {
            // What the journal holds must be written before the probe goes in.
            journal.push_back(key + "=" + value + (sensitiveApps.apps.get().contains(probe) ? " (probe listed)" : ""));
        };
    }

    // Each call uses a new reporter and the environment as it stands then, so a test can change a
    // field and run again without seeing earlier lines.
    std::vector<std::string> run() {
        RecordingReporter reporter;
        Checks::run(reporter, environment);
        return reporter.lines;
    }

    // The lines of one part, told by their words.
    static std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& words) {
        std::vector<std::string> found;
        for (const std::string& line : lines) {
            // Matches anywhere in the line, so "❌" picks lines by outcome and "Ctrl+K" picks them
            // by part. The report's order is kept.
            if (line.find(words) != std::string::npos) found.push_back(line);
        }
        return found;
    }

    // A history with this clip gets the full panel check; one with just a plain clip gets a skip
    // line.
    static VelmoraItem testClip(ClipboardContentTypeSet types) {
        VelmoraItem item = clip("test", 30);
        item.content = "SELFTEST-7C1D2E3F-0000-4000-8000-123456789ABC";
        item.contentTypes = types;
        return item;
    }

    // Must be declared before sensitiveApps, whose initializer dereferences it and which is
    // destroyed first.
    std::unique_ptr<UserDefaults> listSettings = UserDefaults::makeInMemory();
    SensitiveAppList sensitiveApps{*listSettings, {"1Password", "KeePassXC"}};
    std::vector<std::string> journal;
    Checks::Environment environment;
};

// The list starts out different from its defaults in both sets, with one app added and one
// switched off. A run that reset the list to its defaults, rather than undoing its own change,
// would fail the final comparisons.
TEST_F(IntegrationChecksTest, AllThreePartsPassInOrderAndLeaveTheListAsFound) {
    sensitiveApps.add("Bitwarden");
    sensitiveApps.setEnabled(false, "KeePassXC");
    const auto appsBefore = sensitiveApps.apps.get();
    const auto disabledBefore = sensitiveApps.disabledApps.get();
    manager->adoptLoadedItems({clip("other", 40), testClip({ClipboardContentType::text})});

    const auto lines = run();
    // Stops the test on a wrong count, since the lines are indexed below: one for the intents,
    // four for the panel and three for the list.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "✅ SELFTEST: Every automation action has its velmora intent command");
    EXPECT_EQ(lines[1], "✅ SELFTEST: Ctrl+K action panel is non-empty for a real captured item");
    EXPECT_TRUE(lines[2].starts_with("✅ SELFTEST: Ctrl+K panel offers a primary action (ids: ")) << lines[2];
    EXPECT_EQ(lines[3], "✅ SELFTEST: Ctrl+K panel must not offer bulk delete at selectionCount 0 — it would act on "
                        "rows the user never picked");
    EXPECT_TRUE(
        lines[4].starts_with("✅ SELFTEST: Ctrl+K panel offers Edit in the pane for a real captured item (ids: "))
        << lines[4];
    // Two defaults plus Bitwarden make 3; KeePassXC still counts although it is switched off.
    EXPECT_EQ(lines[5], "✅ SELFTEST: Sensitive-app list ships with defaults (3 entries)");
    EXPECT_EQ(lines[6], "✅ SELFTEST: Sensitive-app add is reflected in the store");
    EXPECT_EQ(lines[7], "✅ SELFTEST: Sensitive-app removal is reflected in the store — this is what 'survives "
                        "relaunch' rests on");
    EXPECT_EQ(journal, (std::vector<std::string>{"sensitiveProbeListed=false", "sensitiveProbeDisabled=false"}));

    // The id list is sorted and names what the panel offers.
    const std::string ids = lines[2].substr(lines[2].find("(ids: ") + 6);
    // The 6 is the length of "(ids: ", so the text starts at the first id.
    EXPECT_NE(ids.find("copy"), std::string::npos);
    EXPECT_EQ(lines[4].substr(lines[4].find("(ids: ") + 6), ids);

    EXPECT_EQ(sensitiveApps.apps.get(), appsBefore);
    EXPECT_EQ(sensitiveApps.disabledApps.get(), disabledBefore);
}

TEST_F(IntegrationChecksTest, NamesTheIntentsTheCatalogueLacks) {
    struct Case {
        const char* name;
        std::function<void(std::vector<Shortcut>&)> change;
        std::string line;
    };
    // The returned lambda keeps a string_view, which stays valid because the callers pass string
    // literals.
    auto drop = [](std::string_view typeName) {
        return [typeName](std::vector<Shortcut>& list) {
            std::erase_if(list, [&](const Shortcut& s) { return s.typeName == typeName; });
        };
    };
    const std::vector<Case> cases{
        {"one gone", drop("GetSecurityStatusIntent"),
         "❌ SELFTEST: The automation catalogue is missing 1 action(s): GetSecurityStatusIntent — those velmora "
         "intent commands do not exist"},
        {"two gone, named in the required order",
         [&](std::vector<Shortcut>& list) {
             drop("SummarizeLastClipIntent")(list);
             drop("PasteLastClipIntent")(list);
             // The catalogue is reversed and the drops are made in the opposite order, yet the
             // message names Paste before Summarize: the order comes from the required list, not
             // from the catalogue.
             std::reverse(list.begin(), list.end());
         },
         "❌ SELFTEST: The automation catalogue is missing 2 action(s): PasteLastClipIntent, "
         "SummarizeLastClipIntent — those velmora intent commands do not exist"},
        {"the name runs another action",
         [](std::vector<Shortcut>& list) { list[1].action = VelmoraIntents::Action::clearClipboardHistory; },
         "❌ SELFTEST: The automation catalogue is missing 1 action(s): PasteLastClipIntent — those velmora "
         "intent commands do not exist"},
        {"no subcommand reaches it", [](std::vector<Shortcut>& list) { list[3].command = ""; },
         "❌ SELFTEST: The automation catalogue is missing 1 action(s): SearchClipboardIntent — those velmora "
         "intent commands do not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Captures the loop's case by reference, so it has to be replaced before a run outside
        // this iteration.
        environment.intentCatalogue = [&] {
            // Each call changes its own copy of the catalogue. The cases that use an index expect
            // PasteLastClipIntent at 1 and SearchClipboardIntent at 3, so reordering the catalogue
            // means updating them.
            auto list = VelmoraIntents::appShortcuts();
            c.change(list);
            return list;
        };
        const auto lines = run();
        EXPECT_EQ(lines.front(), c.line);
        // The other parts must not fail along with the catalogue. With no captured clip the panel
        // is skipped, and a skip line holds no "❌".
        EXPECT_EQ(linesWith(lines, "❌").size(), 1u);
    }

    // An empty function is reported as a failure of its own, not as a list of missing actions.
    environment.intentCatalogue = nullptr;
    EXPECT_EQ(run().front(), "❌ SELFTEST: Intent catalogue missing — cannot verify the automation actions");
}

TEST_F(IntegrationChecksTest, ANonEditableClipFailsOnlyTheEditAssertion) {
    // Text beside an image is not editable either, so having text among the types is not enough.
    for (const ClipboardContentTypeSet& types :
         {ClipboardContentTypeSet{ClipboardContentType::text, ClipboardContentType::image},
          ClipboardContentTypeSet{ClipboardContentType::file}}) {
        manager->adoptLoadedItems({testClip(types)});
        const auto panel = linesWith(run(), "Ctrl+K");
        ASSERT_EQ(panel.size(), 4u);
        // Exactly the fourth panel line fails; the three before it still pass for these clips.
        EXPECT_EQ(linesWith(panel, "❌"), std::vector<std::string>{panel[3]});
        EXPECT_TRUE(panel[3].starts_with("❌ SELFTEST: Ctrl+K panel offers Edit in the pane")) << panel[3];
    }
}

TEST_F(IntegrationChecksTest, SkipsThePanelWithoutACapturedClip) {
    manager->adoptLoadedItems({clip("plain", 10)});
    EXPECT_EQ(linesWith(run(), "Ctrl+K"),
              std::vector<std::string>{"⏭️ SELFTEST: Skipped Ctrl+K panel check (no captured item)"});

    // No captured clip is a skip, but no history at all is a failure.
    environment.clips = nullptr;
    EXPECT_EQ(linesWith(run(), "Ctrl+K"),
              std::vector<std::string>{
                  "❌ SELFTEST: Ctrl+K panel check has no clipboard manager to find the captured item in"});
}

TEST_F(IntegrationChecksTest, AProbeAlreadyListedStaysListedAndSwitchedOff) {
    sensitiveApps.add(probe);
    sensitiveApps.setEnabled(false, probe);
    run();
    // Here the suffix comes from the user's own entry. The two noted values match the wasListed
    // and wasDisabled arguments that undoSensitiveProbe takes.
    EXPECT_EQ(journal, (std::vector<std::string>{"sensitiveProbeListed=true (probe listed)",
                                                 "sensitiveProbeDisabled=true (probe listed)"}));
    EXPECT_TRUE(sensitiveApps.apps.get().contains(probe));
    EXPECT_TRUE(sensitiveApps.disabledApps.get().contains(probe));
    // What the next launch reads from the settings is the same.
    SensitiveAppList reread(*listSettings, {"1Password", "KeePassXC"});
    // The second list is built from the same settings, so this checks what was stored and not just
    // the values in memory.
    EXPECT_EQ(reread.apps.get(), sensitiveApps.apps.get());
    EXPECT_EQ(reread.disabledApps.get(), (std::set<std::string>{probe}));
}

TEST_F(IntegrationChecksTest, AnEmptyListFailsTheDefaultsAndStillChecksAddAndRemove) {
    SensitiveAppList empty(*listSettings, {});
    environment.sensitiveApps = &empty;
    environment.journalNote = nullptr;
    const auto lines = run();
    ASSERT_GE(lines.size(), 4u);
    // Counted from the end, because the number of panel lines depends on the history. The missing
    // journal adds a warning, making four lines where the list part otherwise gives three.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{
                  "❌ SELFTEST: Sensitive-app list ships with defaults (0 entries)",
                  "⚠️ SELFTEST: no run journal: a run stopped during the sensitive-app check would leave the probe "
                  "entry changed",
                  "✅ SELFTEST: Sensitive-app add is reflected in the store",
                  "✅ SELFTEST: Sensitive-app removal is reflected in the store — this is what 'survives relaunch' "
                  "rests on",
              }));
    EXPECT_TRUE(empty.apps.get().empty());

    environment.sensitiveApps = nullptr;
    EXPECT_EQ(run().back(), "❌ SELFTEST: Sensitive-app list check has no sensitive-app list");
}

TEST_F(IntegrationChecksTest, UndoPutsTheProbeBackFromAnyPointOfAStoppedRun) {
    struct Case {
        const char* name;
        // The probe's state before the run, and where the run was stopped.
        bool wasListed;
        bool wasDisabled;
        // When false, the removal had been done as well.
        bool stoppedAfterAdd;
    };
    const std::vector<Case> cases{
        {"absent, stopped after the add", false, false, true},
        {"absent, stopped after the removal", false, false, false},
        {"listed, stopped after the add", true, false, true},
        {"switched off, stopped after the add", true, true, true},
        {"switched off, stopped after the removal", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto settings = UserDefaults::makeInMemory();
        SensitiveAppList list(*settings, {"1Password"});
        if (c.wasListed) list.add(probe);
        if (c.wasDisabled) list.setEnabled(false, probe);
        const auto apps = list.apps.get();
        const auto disabled = list.disabledApps.get();

        // Replays the check's own steps up to the stop. For "switched off, stopped after the
        // removal" the probe is then gone, and undo with true, true must list it again and switch
        // it off.
        list.add(probe);
        if (!c.stoppedAfterAdd) list.remove(probe);
        // The second pass shows that undo can be repeated: on a list already put back it changes
        // nothing.
        for (int time = 0; time < 2; ++time) {
            Checks::undoSensitiveProbe(list, c.wasListed, c.wasDisabled);
            EXPECT_EQ(list.apps.get(), apps);
            EXPECT_EQ(list.disabledApps.get(), disabled);
        }
    }
}

} // namespace
} // namespace velmora::testing
