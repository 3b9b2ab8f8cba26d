#pragma once

#include "app/automation/VelmoraIntents.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class ClipHistory;
class SelfTestReporter;
class SensitiveAppList;
class UserDefaults;

// Three places where the app meets the outside or the user's choices, looked
// at as the running app has them: the automation actions that `velmora intent`
// offers, the Ctrl+K action panel of the captured test clip, and the
// sensitive-app list's additions and removals. The three parts always run in
// this order; a part that cannot run says so and the next one follows. The
// sensitive-app list is left exactly as it was found, switched-off entries
// included.
class SelfTestIntegrationChecks {
public:
    SelfTestIntegrationChecks() = delete;

    static constexpr std::string_view probeName = "Velmora SelfTest Probe";
    // The run journal's notes, written before the probe is added, so that a run
    // stopped between the add and the removal is undone at the next start.
    static constexpr const char* probeListedNote = "sensitiveProbeListed";
    static constexpr const char* probeDisabledNote = "sensitiveProbeDisabled";

    struct RequiredIntent {
        std::string_view typeName;
        VelmoraIntents::Action action;
    };
    // The six actions every build must offer, in the order they are reported.
    static const std::vector<RequiredIntent>& requiredIntents();

    struct Environment {
        // The automation catalogue; the program's own unless a test gives another.
        std::function<std::vector<VelmoraIntents::Shortcut>()> intentCatalogue = &VelmoraIntents::appShortcuts;
        // The history's clips, where the action panel check finds the captured item.
        const ClipHistory* clips = nullptr;
        SensitiveAppList* sensitiveApps = nullptr;
        // Where the list is stored: a list the run found unstored (the shipped defaults) is left
        // unstored again. None: the list's keys stay as the check wrote them.
        UserDefaults* settings = nullptr;
        // Records one note in the run's journal ("true" or "false").
        std::function<void(const std::string& key, const std::string& value)> journalNote;
    };

    // A missing catalogue, manager or list is a failed assertion for its part;
    // a missing journal is a warning line, and the list part still runs.
    static void run(SelfTestReporter& reporter, const Environment& environment);

    // Puts the probe back as the journal says it was before a run added it:
    // listed (and switched off when `wasDisabled`) or absent. Doing it twice
    // changes nothing more.
    static void undoSensitiveProbe(SensitiveAppList& list, bool wasListed, bool wasDisabled = false);

private:
    static void checkIntents(SelfTestReporter& reporter, const Environment& environment);
    static void checkActionPanel(SelfTestReporter& reporter, const Environment& environment);
    static void checkSensitiveApps(SelfTestReporter& reporter, const Environment& environment);
};

} // namespace velmora
