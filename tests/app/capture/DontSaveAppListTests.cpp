#include "app/capture/DontSaveAppList.hpp"
#include "app/capture/PasteboardDetection.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmora {
namespace {

TEST(ExcludedBundleIDFilterTest, StartsWithTheBuiltInListAndStoresSortedArraysOnChange) {
    auto defaults = UserDefaults::makeInMemory();
    ExcludedBundleIDFilter filter(*defaults);
    EXPECT_EQ(filter.excludedBundleIDs(), ExcludedBundleIDFilter::defaultExcludedBundleIDs());
    EXPECT_EQ(defaults->objectForKey(ExcludedBundleIDFilter::defaultsKey), std::nullopt);

    filter.add("  \n");
    EXPECT_EQ(defaults->objectForKey(ExcludedBundleIDFilter::defaultsKey), std::nullopt);
    filter.setEnabled(false, "org.keepassxc.KeePassXC");
    EXPECT_FALSE(filter.excludes("org.keepassxc.KeePassXC"));
    filter.add(" org.keepassxc.KeePassXC\n");
    EXPECT_TRUE(filter.excludes("org.keepassxc.KeePassXC")) << "adding a switched-off entry switches it on";
    filter.add("zz.app");
    filter.add("aa.app");
    const auto stored = defaults->stringArrayForKey(ExcludedBundleIDFilter::defaultsKey);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(std::is_sorted(stored->begin(), stored->end()));
    EXPECT_EQ(stored->front(), "1password");

    filter.setEnabled(false, "not.listed");
    EXPECT_TRUE(filter.disabledBundleIDs().empty());
    filter.remove("not.listed");
    EXPECT_TRUE(filter.excludes("aa.app"));
    EXPECT_FALSE(filter.excludes("AA.app")) << "identities match exactly";

    ExcludedBundleIDFilter reloaded(*defaults);
    EXPECT_EQ(reloaded.excludedBundleIDs(), filter.excludedBundleIDs());
    reloaded.resetToDefaults();
    EXPECT_EQ(defaults->objectForKey(ExcludedBundleIDFilter::defaultsKey), std::nullopt);
    EXPECT_EQ(reloaded.excludedBundleIDs(), ExcludedBundleIDFilter::defaultExcludedBundleIDs());

    defaults->set(ExcludedBundleIDFilter::defaultsKey, DefaultsValue::Array{});
    EXPECT_TRUE(ExcludedBundleIDFilter(*defaults).excludedBundleIDs().empty()) << "a stored empty list stays empty";
    defaults->set(ExcludedBundleIDFilter::defaultsKey, DefaultsValue(12));
    EXPECT_EQ(ExcludedBundleIDFilter(*defaults).excludedBundleIDs(), ExcludedBundleIDFilter::defaultExcludedBundleIDs());
}

TEST(DontSaveAppListTest, SkipsByIdentityBeforeNameAndNamesByContainment) {
    auto defaults = UserDefaults::makeInMemory();
    ExcludedBundleIDFilter apps(*defaults);
    apps.add("org.gnome.Evolution");
    apps.setEnabled(false, "com.bitwarden.desktop");
    const std::set<std::string> names{"1Password", "Mail", "Banking"};
    const std::set<std::string> disabledNames{"Banking"};
    using Skip = DontSaveAppList::Skip;
    struct Case {
        std::vector<std::optional<std::string>> ids, candidateNames;
        std::optional<Skip> skip;
    };
    const std::vector<Case> cases{
        {{std::nullopt, "org.keepassxc.KeePassXC"}, {"1Password 7"}, Skip::appEntry},
        {{"com.bitwarden.desktop"}, {"Bitwarden"}, std::nullopt},
        {{"com.example.other"}, {std::nullopt, "1password 7"}, Skip::nameEntry},
        {{}, {"Airmail"}, Skip::nameEntry},
        {{}, {"Mai"}, std::nullopt},
        {{}, {"Online Banking"}, std::nullopt},
        {{"", std::nullopt}, {std::nullopt}, std::nullopt},
    };
    for (const auto& c : cases) {
        CopySourceCandidates candidates;
        candidates.bundleIDs = c.ids;
        candidates.names = c.candidateNames;
        EXPECT_EQ(DontSaveAppList::skip(candidates, apps, names, disabledNames), c.skip);
    }
    EXPECT_EQ(DontSaveAppList::listWords(Skip::appEntry), "Don't Save Copies (app entry)");

    SensitiveAppList store(*defaults, MonitoringPolicy::defaultSensitiveApps());
    CopySourceCandidates wallet;
    wallet.names = {std::string("GNOME Wallet Viewer")};
    EXPECT_EQ(DontSaveAppList::skip(wallet, apps, store), Skip::nameEntry) << "the built-in names apply";
    store.setEnabled(false, "Wallet");
    EXPECT_EQ(DontSaveAppList::skip(wallet, apps, store), std::nullopt);
}

TEST(DontSaveAppListTest, MergesBothStoresSortedByTitleThenId) {
    const auto list = DontSaveAppList::entries({"com.bitwarden.desktop", "org.example.Tool"}, {"org.example.Tool"},
                                               {"Bitwarden", "banking"}, {},
                                               [](const std::string& id) { return id == "org.example.Tool" ? "Tool" : id; });
    std::vector<std::string> ids;
    for (const auto& entry : list) ids.push_back(entry.id());
    EXPECT_EQ(ids, (std::vector<std::string>{"name:banking", "app:com.bitwarden.desktop", "name:Bitwarden", "app:org.example.Tool"}));
    EXPECT_FALSE(list.back().isEnabled);
    EXPECT_EQ(list.back().title, "Tool");
}

TEST(CaptureHealthTest, ComparesCasesAndTheirValues) {
    using Health = MonitoringPolicy::CaptureHealth;
    EXPECT_EQ(Health::stalled(25), Health::stalled(25));
    EXPECT_NE(Health::stalled(std::nan("")), Health::stalled(std::nan("")));
    EXPECT_NE(Health::dropping(10), Health::dropping(11));
    EXPECT_NE(Health::healthy(), Health::paused());
}

class ScriptedDetection : public PasteboardDetectionClient {
public:
    std::set<PasteboardDetectedPattern> patterns;
    bool failPatterns = false;
    int valueReads = 0;
    std::set<PasteboardDetectedPattern> detectedPatterns(const Pasteboard&) override {
        if (failPatterns) throw std::runtime_error("probe failed");
        return patterns;
    }
    void detectedMetadata(const Pasteboard&) override { throw std::runtime_error("no metadata"); }
    void detectValues(const Pasteboard&, const std::set<PasteboardDetectedPattern>&) override { ++valueReads; }
};

TEST(PasteboardDetectionTest, RoutesByAccessPrivacyMarkersAndProbe) {
    using Route = PasteboardDetectionDecision::Route;
    using Access = PasteboardAccessBehaviorSnapshot;
    MemoryPasteboard plain;
    plain.simulateExternalCopy({{"text/plain;charset=utf-8", {'4', '2'}}});
    MemoryPasteboard concealed;
    concealed.simulateExternalCopy({{"text/plain;charset=utf-8", {'x'}}, {"x-kde-passwordManagerHint", {'s', 'e', 'c', 'r', 'e', 't'}}});
    MemoryPasteboard generated;
    generated.simulateExternalCopy({{"org.nspasteboard.AutoGeneratedType", {}}});

    ScriptedDetection client;
    client.patterns = {PasteboardDetectedPattern::number, PasteboardDetectedPattern::links};
    EXPECT_EQ(PasteboardDetection::evaluate(false, true, &client, plain, Access::alwaysDeny).route, Route::notEvaluated);
    EXPECT_EQ(PasteboardDetection::evaluate(true, false, &client, plain, Access::alwaysDeny).accessBehavior, Access::unsupported);
    EXPECT_EQ(PasteboardDetection::evaluate(true, true, &client, plain, Access::alwaysDeny).route, Route::accessDenied);
    EXPECT_EQ(PasteboardDetection::evaluate(true, true, &client, concealed, Access::ask).route, Route::privacyMarked);
    EXPECT_EQ(PasteboardDetection::evaluate(true, true, &client, generated, Access::ask).route, Route::privacyMarked);

    auto asked = PasteboardDetection::evaluate(true, true, &client, plain, Access::ask);
    EXPECT_EQ(asked.route, Route::detected);
    EXPECT_EQ(asked.patterns, client.patterns);
    EXPECT_EQ(client.valueReads, 0) << "values are read only when access is always allowed";
    PasteboardDetection::evaluate(true, true, &client, plain, Access::alwaysAllow);
    EXPECT_EQ(client.valueReads, 1);
    EXPECT_EQ(PasteboardDetection::joinedPatterns(asked.patterns), "links,number");

    client.failPatterns = true;
    auto failed = PasteboardDetection::evaluate(true, true, &client, plain, Access::alwaysAllow);
    EXPECT_EQ(failed.route, Route::detected);
    EXPECT_TRUE(failed.patterns.empty());
    EXPECT_EQ(client.valueReads, 1);

    EXPECT_EQ(pasteboardAccessBehaviorSnapshot("AlwaysDeny"), std::nullopt);
    EXPECT_EQ(pasteboardAccessBehaviorSnapshot("default"), Access::defaultBehavior);
    EXPECT_TRUE(PasteboardAccessPolicy::emptyState(Access::alwaysDeny));
    EXPECT_FALSE(PasteboardAccessPolicy::emptyState(Access::unsupported));
}

} // namespace
} // namespace velmora
