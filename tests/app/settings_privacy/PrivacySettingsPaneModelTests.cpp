// The Privacy pane's rules over a real settings store and the capture's own lists: what each switch
// reads and writes, the administrator gating, the auto-clear and consent writes, and the don't-save
// list as capture sees it afterwards.

#include "app/automation/AgentAccessGuard.hpp"
#include "app/capture/DontSaveAppList.hpp"
#include "app/capture/ExcludedBundleIDFilter.hpp"
#include "app/intelligence/writing/OnDeviceAIWriting.hpp"
#include "app/security/privacy/SensitiveAppList.hpp"
#include "app/settings/PrivacySettingsPaneModel.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Exercises PrivacySettingsPaneModel over an in-memory defaults store, without any widgets.
// rebuild() makes the exclusion list, the name list and the model from that store, as a new start
// would, and captureSkip() makes separate lists from it to learn what capture would decide. The
// store is therefore the link between the two sides: what the model writes there is what capture
// reads. The policy and the malicious-content flag reach the model through callbacks, so a test
// changes the member and the next call sees it.
class PrivacyModelTest : public ::testing::Test {
protected:
    // The constructor body runs after the member initialisers, so the store exists when rebuild()
    // first dereferences it.
    PrivacyModelTest() { rebuild(); }

    void rebuild() {
        // Both lists are made from the shared store, which is not replaced, so a second call shows
        // what earlier writes left behind.
        exclusions = std::make_unique<ExcludedBundleIDFilter>(*defaults);
        names = std::make_unique<SensitiveAppList>(*defaults, MonitoringPolicy::defaultSensitiveApps());
        PrivacySettingsPaneModel::Environment environment;
        environment.defaults = defaults.get();
        environment.exclusions = exclusions.get();
        environment.sensitiveApps = names.get();
        // Returns the member as it is at the time of the call, so a test can change policy without
        // rebuilding the model.
        environment.effectivePolicy = [this] { return policy; };
        environment.blockMaliciousContent = [this] { return blockMalicious; };
        environment.setBlockMaliciousContent = [this](bool on) { blockMalicious = on; };
        environment.aiWritingEligibleDevice = true;
        environment.installedApplications = [] {
            // The order here is not by name, which lets the chooser test see the sorting. The last
            // application has no icon.
            return std::vector<InstalledApplication>{{"org.gnome.TextEditor", "Text Editor", "org.gnome.TextEditor"},
                                                     {"firefox", "Firefox Web Browser", "firefox"},
                                                     {"org.keepassxc.KeePassXC", "KeePassXC", std::nullopt}};
        };
        // Made last, because its environment carries pointers to the two lists created above.
        model = std::make_unique<PrivacySettingsPaneModel>(std::move(environment));
    }

    // What capture decides for a copy made in the application with this identity and name.
    std::optional<DontSaveAppList::Skip> captureSkip(const std::string& identity, const std::string& appName) {
        ExcludedBundleIDFilter captureApps(*defaults);
        SensitiveAppList captureNames(*defaults, MonitoringPolicy::defaultSensitiveApps());
        CopySourceCandidates candidates;
        candidates.bundleIDs = {identity};
        candidates.names = {appName};
        return DontSaveAppList::skip(candidates, captureApps, captureNames);
    }

    // Declared before the lists and the model, so it is constructed before them and destroyed
    // after them; they keep working on it until then.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::unique_ptr<ExcludedBundleIDFilter> exclusions;
    std::unique_ptr<SensitiveAppList> names;
    std::unique_ptr<PrivacySettingsPaneModel> model;
    AdminPolicy policy;
    bool blockMalicious = true;
};

// Starts from an empty store, so the values read first can only be the model's own defaults. Each
// switch is then turned to the opposite of its default, since writing the default back would not
// show that the write had any effect.
TEST_F(PrivacyModelTest, NothingStoredReadsAsEachSettingsDefaultAndEachSwitchWritesItsOwnKey) {
    EXPECT_EQ(model->redactionPolicy(), SecretRedactionPolicy::redactPreview);
    EXPECT_EQ(model->revealTimeoutSeconds(), 30);
    EXPECT_EQ(model->autoClearChoice(), ClipboardAutoClearChoice::afterSeconds(30));

    struct Switch {
        // The value the switch shows while its key is missing.
        const char* key;
        bool fallback;
        std::function<bool()> read;
        std::function<void(bool)> write;
    };
    const std::vector<Switch> switches{
        {"ExcludePasswords", true, [&] { return model->excludePasswords(); }, [&](bool on) { model->setExcludePasswords(on); }},
        {"velmora.agents.allowed", false, [&] { return model->agentsToggle().isOn; },
         [&](bool on) { model->setAgentsAllowed(on); }},
        {"linkHoverPreviewFetchEnabled", false, [&] { return model->linkPreviewsOnHover(); },
         [&](bool on) { model->setLinkPreviewsOnHover(on); }},
        {"aiWritingActionsEnabled", true, [&] { return model->aiWritingToggle().isOn; },
         [&](bool on) { model->setAIWritingEnabled(on); }},
        {"velmora.telemetry.crashConsent.v1", false, [&] { return model->shareCrashReports(); },
         [&](bool on) { model->setShareCrashReports(on); }},
        {"velmora.telemetry.usageConsent.v1", false, [&] { return model->shareUsageData(); },
         [&](bool on) { model->setShareUsageData(on); }},
    };
    for (const auto& entry : switches) {
        SCOPED_TRACE(entry.key);
        // Makes sure nothing is stored yet, so the next read really tests the fallback.
        EXPECT_FALSE(defaults->objectForKey(entry.key));
        EXPECT_EQ(entry.read(), entry.fallback);
        entry.write(!entry.fallback);
        // Checked before the bool, because a missing key could pass for a stored false.
        // ExcludePasswords, for instance, falls back to true and so has false written here.
        ASSERT_TRUE(defaults->objectForKey(entry.key));
        EXPECT_EQ(defaults->boolForKey(entry.key), !entry.fallback);
        EXPECT_EQ(entry.read(), !entry.fallback);
    }

    model->setRedactionPolicy(SecretRedactionPolicy::doNotStore);
    EXPECT_EQ(defaults->stringForKey("secretRedactionPolicy"), "doNotStore");
    EXPECT_TRUE(model->blockMaliciousContent());
    // This switch has no key in the table: the change goes through the environment's callback and
    // lands in the fixture's flag.
    model->setBlockMaliciousContent(false);
    EXPECT_FALSE(blockMalicious);
}

// Compares two independent readers of one key, the pane's model and the guard that decides on
// access. They have to agree for odd stored values too, or the pane would show a state that is not
// in force.
TEST_F(PrivacyModelTest, TheAgentsSwitchShowsWhatTheAccessGuardDecidesAndAChangeReachesItAtOnce) {
    // The guard gets the same store and policy as the model but not the model itself, so a change
    // can reach it only through the store.
    AgentAccessGuard guard(AgentAccessGuard::Environment{*defaults, [this] { return policy; }, [](const auto&) {}});
    const auto guardAllows = [&] { return !guard.denialReason().has_value(); };
    struct Case {
        const char* name;
        std::optional<DefaultsValue> stored;
        bool allowed;
    };
    // Only a stored boolean true allows access. The text yes and the number 1 both count as off,
    // so a value of the wrong type does not open access.
    const std::vector<Case> cases{
        {"never set", std::nullopt, false},
        {"turned off", DefaultsValue(false), false},
        {"turned on", DefaultsValue(true), true},
        {"not a truth value", DefaultsValue(std::string("yes")), false},
        {"a number", DefaultsValue(std::int64_t{1}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, without which the never set case would start from a
        // stored value.
        defaults->removeObject("velmora.agents.allowed");
        if (c.stored) defaults->set("velmora.agents.allowed", *c.stored);
        EXPECT_EQ(model->agentsToggle().isOn, c.allowed);
        EXPECT_EQ(guardAllows(), c.allowed);
        // Turns the switch to the opposite and back with the same guard throughout. For the stored
        // number 1, that is off, then on, then off again, so the odd value is replaced by a proper
        // boolean.
        model->setAgentsAllowed(!c.allowed);
        EXPECT_EQ(model->agentsToggle().isOn, !c.allowed);
        EXPECT_EQ(guardAllows(), !c.allowed);
        model->setAgentsAllowed(c.allowed);
        EXPECT_EQ(guardAllows(), c.allowed);
    }
    // A refusal names the switch as the pane shows it and asks for no restart.
    const std::string refusal = AgentAccessError::description(AgentAccessGuard::DenialReason::userSetting);
    EXPECT_NE(refusal.find("Allow scripts and AI agents in Settings › Privacy"), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find("start Velmora again"), std::string::npos) << refusal;
}

// The policy has to override what is shown while the user's own choices stay stored, so that they
// are back as soon as the policy no longer forbids AI.
TEST_F(PrivacyModelTest, APolicyThatForbidsAITurnsBothAIRowsOffWithoutTouchingTheStoredValues) {
    // Both values are the opposite of the defaults, which are off for agents and on for writing,
    // so a stored value can be told from a fallback.
    defaults->set("velmora.agents.allowed", true);
    defaults->set("aiWritingActionsEnabled", false);
    struct Case {
        bool enabled;
        bool allowAI;
        bool forbids;
    };
    // Forbidding takes an enabled policy that also disallows AI. In the first case allowAI is
    // false too, but the policy is not enabled, so it has no effect.
    for (const Case c : {Case{false, false, false}, Case{true, true, false}, Case{false, true, false}, Case{true, false, true}}) {
        SCOPED_TRACE(::testing::Message() << "enabled " << c.enabled << " allowAI " << c.allowAI);
        policy.isEnabled = c.enabled;
        policy.allowAIIntegration = c.allowAI;
        const auto agents = model->agentsToggle();
        const auto writing = model->aiWritingToggle();
        if (c.forbids) {
            // Off, not changeable, and with the reason as its subtitle. Writing is stored as off
            // anyway, so for that row the last two fields carry the proof.
            const PrivacyGatedToggle off{false, false, "Turned off by your organization."};
            EXPECT_EQ(agents, off);
            EXPECT_EQ(writing, off);
            // Each call asks for the opposite of the stored value. The checks after the branch
            // then show that a setter writes nothing while the policy forbids.
            model->setAgentsAllowed(false);
            model->setAIWritingEnabled(true);
        } else {
            EXPECT_TRUE(agents.isOn);
            EXPECT_TRUE(agents.isEnabled);
            EXPECT_FALSE(writing.isOn);
            EXPECT_TRUE(writing.isEnabled);
            EXPECT_NE(agents.subtitle, "Turned off by your organization.");
        }
        EXPECT_TRUE(defaults->boolForKey("velmora.agents.allowed"));
        EXPECT_FALSE(defaults->boolForKey("aiWritingActionsEnabled"));
    }
}

// The accepted range is 0 to 3600, both ends included: -5 becomes 0, 5000 becomes 3600, and 0, 45
// and 3600 stay as they are.
TEST_F(PrivacyModelTest, TheRevealTimeOutIsBroughtIntoRangeOnlyWhenItChanges) {
    struct Case {
        std::int64_t stored;
        std::int64_t after;
    };
    for (const Case c : {Case{-5, 0}, Case{5000, 3600}, Case{0, 0}, Case{3600, 3600}, Case{45, 45}}) {
        SCOPED_TRACE(c.stored);
        defaults->set("revealTimeoutSeconds", c.stored);
        model->revealTimeoutChanged();
        EXPECT_EQ(defaults->integerForKey("revealTimeoutSeconds"), c.after);
    }
    // With nothing stored, the correction must leave the key missing. Writing a value here would
    // turn the default into what looks like a choice of the user.
    defaults->removeObject("revealTimeoutSeconds");
    model->revealTimeoutChanged();
    EXPECT_FALSE(defaults->objectForKey("revealTimeoutSeconds"));
}

// The menu has fixed delays plus the stored one, if it is not among them, in order of length.
// Stored values are limited to between 5 seconds and 5 minutes for display: 2 is shown as 5
// seconds, which is added at the top, while 400 is shown as 5 minutes, which is there already, so
// nothing is added. 180 reads as 3 minutes, but 90 is no whole number of minutes and stays 90
// seconds.
TEST_F(PrivacyModelTest, TheAutoClearMenuAddsTheStoredDelayAndNeverKeepsTheSeconds) {
    struct Case {
        std::int64_t stored;
        std::vector<std::string> labels;
        std::string chosen;
    };
    const std::vector<Case> cases{
        {45, {"10 seconds", "20 seconds", "30 seconds", "45 seconds", "1 minute", "2 minutes", "5 minutes", "Never"}, "45 seconds"},
        {90, {"10 seconds", "20 seconds", "30 seconds", "1 minute", "90 seconds", "2 minutes", "5 minutes", "Never"}, "90 seconds"},
        {180, {"10 seconds", "20 seconds", "30 seconds", "1 minute", "2 minutes", "3 minutes", "5 minutes", "Never"}, "3 minutes"},
        {2, {"5 seconds", "10 seconds", "20 seconds", "30 seconds", "1 minute", "2 minutes", "5 minutes", "Never"}, "5 seconds"},
        {400, {"10 seconds", "20 seconds", "30 seconds", "1 minute", "2 minutes", "5 minutes", "Never"}, "5 minutes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The flag has to be on, since with it off the choice reads as Never whatever delay is
        // stored.
        defaults->set("clipboardClearSecretsEnabled", true);
        defaults->set("clipboardClearSecretsSeconds", c.stored);
        std::vector<std::string> labels;
        for (const auto& option : model->autoClearOptions()) labels.push_back(option.label());
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(model->autoClearChoice().label(), c.chosen);
        EXPECT_EQ(defaults->integerForKey("clipboardClearSecretsSeconds"), c.stored); // nothing written by reading
    }

    defaults->set("clipboardClearSecretsSeconds", std::int64_t{45});
    // Never only turns the flag off. The 45 stays stored, so the delay is not lost while clearing
    // is off.
    model->setAutoClearChoice(ClipboardAutoClearChoice::never());
    EXPECT_FALSE(defaults->boolForKey("clipboardClearSecretsEnabled"));
    EXPECT_EQ(defaults->integerForKey("clipboardClearSecretsSeconds"), 45);
    EXPECT_TRUE(model->autoClearChoice().isNever());

    // Records the order of the two writes. The store now holds off and 45, and choosing 120
    // seconds changes both, so each observer has something to report. The values returned by
    // observe are kept in locals while the test runs.
    std::vector<std::string> order;
    auto enabled = defaults->observe("clipboardClearSecretsEnabled", [&](const auto&) { order.push_back("enabled"); });
    auto seconds = defaults->observe("clipboardClearSecretsSeconds", [&](const auto&) { order.push_back("seconds"); });
    model->setAutoClearChoice(ClipboardAutoClearChoice::afterSeconds(120));
    // The flag goes first and the delay second. The list is complete as soon as the setter
    // returns, so the observers run within the write.
    EXPECT_EQ(order, (std::vector<std::string>{"enabled", "seconds"}));
    EXPECT_TRUE(defaults->boolForKey("clipboardClearSecretsEnabled"));
    EXPECT_EQ(defaults->integerForKey("clipboardClearSecretsSeconds"), 120);
}

// The scope is raised before the answer is written, so an observer of the answer finds it already
// at 2. In the other order, the new answer would for a moment stand beside the earlier scope of 1.
TEST_F(PrivacyModelTest, TheUsageAnswerIsStoredAfterItsScopeAndTheCrashAnswerAlone) {
    // An answer given at the earlier scope: the new answer moves it up before it is stored.
    defaults->set("velmora.telemetry.usageConsentScope.v1", std::int64_t{1});
    std::vector<std::string> writes;
    auto scope = defaults->observe("velmora.telemetry.usageConsentScope.v1", [&](const std::optional<DefaultsValue>& value) {
        // A removed value or one of another type is recorded as -1, which would make the
        // comparison below fail visibly.
        const auto* scope = value ? value->getIf<std::int64_t>() : nullptr;
        writes.push_back("scope " + std::to_string(scope ? *scope : -1));
    });
    auto usage = defaults->observe("velmora.telemetry.usageConsent.v1", [&](const std::optional<DefaultsValue>& value) {
        const auto* on = value ? value->getIf<bool>() : nullptr;
        writes.push_back(std::string("usage ") + (on && *on ? "on" : "off"));
    });
    auto crash = defaults->observe("velmora.telemetry.crashConsent.v1", [&](const auto&) { writes.push_back("crash"); });
    model->setShareUsageData(true);
    model->setShareUsageData(false);
    model->setShareCrashReports(true);
    // Two usage answers give one scope entry, because the first has already moved the scope from 1
    // to 2. The crash answer brings no scope entry with it.
    EXPECT_EQ(writes, (std::vector<std::string>{"scope 2", "usage on", "usage off", "crash"}));
    EXPECT_EQ(defaults->integerForKey("velmora.telemetry.usageConsentScope.v1"), 2);
}

// A destination counts as configured only if something is left after trimming and it is not a bare
// $(NAME) placeholder. The last case shows that a usable value comes back without the spaces
// around it.
TEST_F(PrivacyModelTest, CrashReportsAreOfferedOnlyForAConfiguredDestination) {
    struct Case {
        std::optional<std::string> configured;
        std::optional<std::string> name;
    };
    const std::vector<Case> cases{{std::nullopt, std::nullopt},
                                  {"", std::nullopt},
                                  {"  \n", std::nullopt},
                                  {"$(CRASH_DSN)", std::nullopt},
                                  {" https://key@reports.example/1 ", "https://key@reports.example/1"}};
    for (const auto& c : cases) {
        // Gives a missing value a label of its own in the trace, so it can be told from an empty
        // one.
        SCOPED_TRACE(c.configured.value_or("<none>"));
        EXPECT_EQ(PrivacySettingsPaneModel::crashReportDataSourceName(c.configured), c.name);
    }
}

// What counts is whether the device could run the model, not whether it can do so now. A model
// that is switched off or not ready keeps the row; an unsuitable device or system does not.
TEST_F(PrivacyModelTest, TheWritingRowExistsOnlyWhereTheWritingModelCanRun) {
    using A = OnDeviceAIHardwareAvailability;
    EXPECT_TRUE(PrivacySettingsPaneModel::aiWritingEligible(A::available));
    EXPECT_TRUE(PrivacySettingsPaneModel::aiWritingEligible(A::appleIntelligenceNotEnabled));
    EXPECT_TRUE(PrivacySettingsPaneModel::aiWritingEligible(A::modelNotReady));
    EXPECT_FALSE(PrivacySettingsPaneModel::aiWritingEligible(A::deviceNotEligible));
    EXPECT_FALSE(PrivacySettingsPaneModel::aiWritingEligible(A::unsupportedOS));
}

// Follows entries through adding, switching off, removing, a new start and a reset. After most
// steps captureSkip() is asked, so the result is seen in the store and not just in the model.
TEST_F(PrivacyModelTest, ListEntriesRoundTripThroughTheSettingsIntoWhatCaptureSkips) {
    // Shows that the built-in lists do not match this application; otherwise the skip below would
    // say nothing about the added entry.
    ASSERT_FALSE(captureSkip("org.gnome.TextEditor", "Text Editor"));
    model->addApplication("org.gnome.TextEditor");
    EXPECT_EQ(captureSkip("org.gnome.TextEditor", "Text Editor"), DontSaveAppList::Skip::appEntry);

    ASSERT_TRUE(model->addTyped("  Payroll \n"));
    // The typed text was trimmed to Payroll, and it matches as a part of the application's name.
    // The identity is not listed, so the result is a name entry.
    EXPECT_EQ(captureSkip("com.example.books", "Acme Payroll Desk"), DontSaveAppList::Skip::nameEntry);

    // Entry ids carry their kind as a prefix, app: or name:. The entry is returned by value, so it
    // stays usable after the list has changed; a missing id is reported and gives an empty entry.
    auto entryWithId = [&](const std::string& id) {
        for (const auto& entry : model->dontSaveEntries()) {
            if (entry.id() == id) return entry;
        }
        ADD_FAILURE() << "no entry " << id;
        return DontSaveAppList::Entry{};
    };
    const auto editor = entryWithId("app:org.gnome.TextEditor");
    EXPECT_EQ(editor.title, "Text Editor");
    // Switching off differs from removing: the entry is still found in the list on the next line,
    // but capture no longer skips the application.
    model->setEntryEnabled(editor, false);
    EXPECT_FALSE(entryWithId("app:org.gnome.TextEditor").isEnabled);
    EXPECT_FALSE(captureSkip("org.gnome.TextEditor", "Text Editor"));

    model->removeEntry(entryWithId("name:Payroll"));
    EXPECT_FALSE(captureSkip("com.example.books", "Acme Payroll Desk"));
    model->removeEntry(editor);

    // A fresh start reads the same list back from the settings.
    const auto before = model->dontSaveEntries();
    // Replaces both lists and the model, so the equality below can hold only if the entries come
    // back from the store in the same order with the same switches.
    rebuild();
    EXPECT_EQ(model->dontSaveEntries(), before);

    // Has to restore both lists, identities and names, and leave every entry switched on.
    model->resetDontSaveList();
    EXPECT_EQ(exclusions->excludedBundleIDs(), ExcludedBundleIDFilter::defaultExcludedBundleIDs());
    EXPECT_EQ(names->apps.get(), MonitoringPolicy::defaultSensitiveApps());
    for (const auto& entry : model->dontSaveEntries()) EXPECT_TRUE(entry.isEnabled) << entry.id();
    // This identity is in the built-in list, and the new lists inside captureSkip() show that the
    // reset was stored too.
    EXPECT_EQ(captureSkip("org.keepassxc.KeePassXC", "KeePassXC"), DontSaveAppList::Skip::appEntry);
}

// The title normally comes from the installed applications. With no match there, the identity
// takes its place, so the row still has a name and can be removed.
TEST_F(PrivacyModelTest, AnExcludedIdentityNoApplicationHasIsTitledByTheIdentity) {
    model->addApplication("com.example.gone");
    for (const auto& entry : model->dontSaveEntries()) {
        if (entry.id() != "app:com.example.gone") continue;
        EXPECT_EQ(entry.title, "com.example.gone");
        EXPECT_EQ(PrivacySettingsPaneModel::subtitle(entry), "App · com.example.gone");
        return;
    }
    // Reached only if the loop has not met the entry, since finding it returns from the test.
    FAIL() << "the entry is missing";
}

TEST_F(PrivacyModelTest, TheRowTextsOfBothKindsOfEntry) {
    // The entries are put together by hand: kind and matched text, then title, then the switch.
    // The texts come from static functions, so neither the store nor the lists affect them.
    const DontSaveAppList::Entry app{{DontSaveAppList::Entry::Match::Kind::app, "org.keepassxc.KeePassXC"}, "KeePassXC", true};
    const DontSaveAppList::Entry name{{DontSaveAppList::Entry::Match::Kind::name, "Banking"}, "Banking", true};
    EXPECT_EQ(PrivacySettingsPaneModel::subtitle(app), "App · org.keepassxc.KeePassXC");
    // The code points are curly quotation marks. They surround a name entry's text in the visible
    // texts, while the accessibility label further down leaves them out.
    EXPECT_EQ(PrivacySettingsPaneModel::subtitle(name), "Name · any app with \u201CBanking\u201D in its name");
    EXPECT_EQ(PrivacySettingsPaneModel::removeLabel(app), "Remove KeePassXC from the list");
    EXPECT_EQ(PrivacySettingsPaneModel::removeLabel(name), "Remove the name \u201CBanking\u201D from the list");
    EXPECT_EQ(PrivacySettingsPaneModel::switchHelp(app), "When on, copies made in KeePassXC aren't saved");
    EXPECT_EQ(PrivacySettingsPaneModel::switchHelp(name),
              "When on, copies made in any app with \u201CBanking\u201D in its name aren't saved");
    EXPECT_EQ(PrivacySettingsPaneModel::switchAccessibilityLabel(app), "Don't save copies from KeePassXC");
    EXPECT_EQ(PrivacySettingsPaneModel::switchAccessibilityLabel(name),
              "Don't save copies from apps with Banking in their name");
}

// The text is trimmed first. An installed application's identity becomes an app entry. Text of
// three or more filled parts joined by dots, made of letters, digits, hyphens and underscores, is
// refused as an unknown identity. What else is left becomes a name.
TEST_F(PrivacyModelTest, TheTypedTextDecidesWhatTheAddNameSheetAdds) {
    using K = DontSaveNameOutcome::Kind;
    struct Case {
        std::string typed;
        DontSaveNameOutcome outcome;
        std::optional<std::string> hint;
    };
    // The near misses are names: ab.cd has only two parts, ab..cd and ab.cd. have an empty part,
    // and ab.c d.ef contains a space. The last case shows that an accented letter still counts as
    // a letter.
    const std::vector<Case> cases{
        {"   ", {K::nothingTyped, {}}, std::nullopt},
        {"  Banking  ", {K::nameEntry, "Banking"}, std::nullopt},
        {"org.gnome.TextEditor", {K::installedApp, "org.gnome.TextEditor"},
         "That's the bundle ID of Text Editor, so it will be added as an app entry."},
        {"org.keepassxc.KeePassXC", {K::installedApp, "org.keepassxc.KeePassXC"},
         "That's the bundle ID of KeePassXC, so it will be added as an app entry."},
        {"ab.cd.ef", {K::unresolvedBundleID, {}},
         "That looks like a bundle ID, and no app on this computer has it. To add an installed app, use Add App."},
        {"ab.cd", {K::nameEntry, "ab.cd"}, std::nullopt},
        {"ab..cd", {K::nameEntry, "ab..cd"}, std::nullopt},
        {"ab.c d.ef", {K::nameEntry, "ab.c d.ef"}, std::nullopt},
        {"ab.cd.", {K::nameEntry, "ab.cd."}, std::nullopt},
        {"dé-1.x_y.z9", {K::unresolvedBundleID, {}},
         "That looks like a bundle ID, and no app on this computer has it. To add an installed app, use Add App."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto outcome = model->outcome(c.typed);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(model->hint(outcome), c.hint);
        // Copied inside the loop because the cases share one model: entries added by earlier cases
        // are still there, and only a change made by this case matters.
        const auto bundleIDs = exclusions->excludedBundleIDs();
        const auto listedNames = names->apps.get();
        // outcome() only predicts and addTyped() acts, so the two have to agree on whether the
        // text can be added.
        EXPECT_EQ(model->addTyped(c.typed), PrivacySettingsPaneModel::canAdd(outcome));
        if (c.outcome.kind == K::installedApp) {
            EXPECT_TRUE(exclusions->excludes(c.outcome.text));
        }
        if (c.outcome.kind == K::nameEntry) {
            EXPECT_TRUE(names->apps.get().count(c.outcome.text));
        }
        // A refused text must leave both lists as they were, not just return false.
        if (!PrivacySettingsPaneModel::canAdd(outcome)) {
            EXPECT_EQ(exclusions->excludedBundleIDs(), bundleIDs);
            EXPECT_EQ(names->apps.get(), listedNames);
        }
    }
}

// Sorting goes by the shown name and not by the id: Firefox Web Browser, KeePassXC, Text Editor.
// The search text is trimmed and its case ignored, so TEXT with spaces around it finds Text
// Editor, and an empty search keeps all three.
TEST_F(PrivacyModelTest, TheChooserListsInstalledApplicationsByNameAndFiltersThem) {
    std::vector<std::string> ids;
    for (const auto& app : model->applicationsMatching("")) ids.push_back(app.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"firefox", "org.keepassxc.KeePassXC", "org.gnome.TextEditor"}));
    ids.clear();
    for (const auto& app : model->applicationsMatching("  TEXT ")) ids.push_back(app.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"org.gnome.TextEditor"}));
    ids.clear();
    for (const auto& app : model->applicationsMatching("keepassxc")) ids.push_back(app.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"org.keepassxc.KeePassXC"}));
    EXPECT_TRUE(model->applicationsMatching("no such app").empty());
}

} // namespace
} // namespace velmora
