/*
 * Checks three parts of the running app and reports each finding as an assertion or a marker line.
 * The intent and action panel checks only read: one compares the catalogue with a required list,
 * the other builds the panel's actions for a captured test clip. The sensitive-app check changes
 * the user's real list, so it first takes a snapshot, notes the probe's state in the journal, adds
 * and removes the probe, and then restores what it found. The restoring step is a function of its
 * own that needs just the two noted flags, so it can also run without the snapshot.
 */
#include "app/selftest/SelfTestIntegrationChecks.hpp"

#include "app/history/ClipEditability.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"
#include "app/security/privacy/SensitiveAppList.hpp"
#include "app/selftest/SelfTestReporter.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <algorithm>
#include <set>

namespace velmora {

namespace {

constexpr std::string_view markerPrefix = "SELFTEST-";

// Puts the separator before a name once text has content, so {"copy", "edit"} gives "copy, edit"
// and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

} // namespace

const std::vector<SelfTestIntegrationChecks::RequiredIntent>& SelfTestIntegrationChecks::requiredIntents() {
    using Action = VelmoraIntents::Action;
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid. Missing actions are reported in this order.
    static const std::vector<RequiredIntent> required{
        {"ShowClipboardHistoryIntent", Action::showClipboardHistory},
        {"PasteLastClipIntent", Action::pasteLastClip},
        {"ClearClipboardHistoryIntent", Action::clearClipboardHistory},
        {"SearchClipboardIntent", Action::searchClipboard},
        {"SummarizeLastClipIntent", Action::summarizeLastClip},
        {"GetSecurityStatusIntent", Action::getSecurityStatus},
    };
    return required;
}

void SelfTestIntegrationChecks::run(SelfTestReporter& reporter, const Environment& environment) {
    checkIntents(reporter, environment);
    checkActionPanel(reporter, environment);
    checkSensitiveApps(reporter, environment);
}

void SelfTestIntegrationChecks::checkIntents(SelfTestReporter& reporter, const Environment& environment) {
    // Calling an empty std::function throws, so a missing catalogue is reported as a failure
    // before the call.
    if (!environment.intentCatalogue) {
        reporter.assertThat(false, "Intent catalogue missing — cannot verify the automation actions");
        return;
    }
    const std::vector<VelmoraIntents::Shortcut> catalogue = environment.intentCatalogue();
    // An action is offered when an entry carries its type name, runs that very
    // action and has a subcommand to reach it by.
    std::vector<std::string> missing;
    for (const RequiredIntent& required : requiredIntents()) {
        const bool offered =
            std::any_of(catalogue.begin(), catalogue.end(), [&](const VelmoraIntents::Shortcut& entry) {
                return entry.typeName == required.typeName && entry.action == required.action && !entry.command.empty();
            });
        // An entry that has the right name but an empty command counts as missing too. If that
        // holds for PasteLastClipIntent alone, the report says 1 action(s) and names it.
        if (!offered) missing.emplace_back(required.typeName);
    }
    reporter.assertThat(missing.empty(), missing.empty()
                                             ? std::string("Every automation action has its velmora intent command")
                                             : "The automation catalogue is missing " + std::to_string(missing.size()) +
                                                   " action(s): " + joined(missing) +
                                                   " — those velmora intent commands do not exist");
}

void SelfTestIntegrationChecks::checkActionPanel(SelfTestReporter& reporter, const Environment& environment) {
    if (environment.clips == nullptr) {
        reporter.assertThat(false, "Ctrl+K panel check has no clipboard manager to find the captured item in");
        return;
    }
    const auto& items = environment.clips->items();
    // Takes the first clip in list order whose content holds the prefix. The iterator points into
    // the history's own list, so the clips must not change before its last use below.
    const auto captured = std::find_if(items.begin(), items.end(), [](const VelmoraItem& item) {
        return item.content.find(markerPrefix) != std::string::npos;
    });
    // Having no captured clip is a skip and not a failure, unlike a missing clip list above: there
    // is simply nothing to build the panel for.
    if (captured == items.end()) {
        reporter.recordMarker("⏭️ SELFTEST: Skipped Ctrl+K panel check (no captured item)");
        return;
    }

    // As the panel asks for one focused clip with nothing selected.
    PopupItemActionCatalogue::Offer offer;
    offer.selectionCount = 0;
    // Editability comes from the clip's own content types, so the Edit assertion below depends on
    // the captured clip being of an editable kind.
    offer.canEdit = ClipEditability::isEditable(captured->contentTypes);
    const std::vector<PopupItemAction> actions = PopupItemActionCatalogue::actions(*captured, offer);

    // The set puts the ids in alphabetical order and drops repeats, so the list in the messages
    // doesn't depend on the panel's order.
    std::set<std::string> ids; // ascending
    for (const PopupItemAction& action : actions) ids.insert(PopupItemActionCatalogue::id(action));
    const std::string idList = joined(std::vector<std::string>(ids.begin(), ids.end()));
    const bool offersEdit = std::any_of(actions.begin(), actions.end(), [](const PopupItemAction& action) {
        // Both the kind and the visible title must match, so an edit action shown under another
        // title doesn't satisfy the check.
        return action.kind == PopupItemAction::Kind::edit && PopupItemActionCatalogue::title(action) == "Edit";
    });

    reporter.assertThat(!actions.empty(), "Ctrl+K action panel is non-empty for a real captured item");
    reporter.assertThat(ids.contains("copy") || ids.contains("paste"),
                        "Ctrl+K panel offers a primary action (ids: " + idList + ")");
    reporter.assertThat(!ids.contains("deleteSelection"),
                        "Ctrl+K panel must not offer bulk delete at selectionCount 0 — it would act on rows the user "
                        "never picked");
    reporter.assertThat(offersEdit,
                        "Ctrl+K panel offers Edit in the pane for a real captured item (ids: " + idList + ")");
}

void SelfTestIntegrationChecks::checkSensitiveApps(SelfTestReporter& reporter, const Environment& environment) {
    if (environment.sensitiveApps == nullptr) {
        reporter.assertThat(false, "Sensitive-app list check has no sensitive-app list");
        return;
    }
    SensitiveAppList& list = *environment.sensitiveApps;
    const std::string probe(probeName);

    // A copy, not a view: it is compared with the list after the probe has been undone, so it must
    // not follow the changes made in between.
    const std::set<std::string> found = list.apps.get();
    reporter.assertThat(!found.empty(),
                        "Sensitive-app list ships with defaults (" + std::to_string(found.size()) + " entries)");
    // The probe's name may already be in the list, for instance after a stopped run. Both flags
    // are read before the first change, because the undo relies on them.
    const bool wasListed = found.contains(probe);
    const bool wasDisabled = list.disabledApps.get().contains(probe);

    if (environment.journalNote) {
        environment.journalNote(probeListedNote, wasListed ? "true" : "false");
        environment.journalNote(probeDisabledNote, wasDisabled ? "true" : "false");
    } else {
        reporter.recordMarker(
            "⚠️ SELFTEST: no run journal: a run stopped during the sensitive-app check would leave "
            "the probe entry changed");
    }

    // The keys as the run found them: absent while the list is the shipped one.
    std::vector<std::string> unstored;
    // Must run before the probe is added, since afterwards the keys may hold a value even if the
    // list ends up equal to the shipped one. Without settings the vector stays empty.
    if (environment.settings) {
        for (const char* key : {SensitiveAppList::appsKey, SensitiveAppList::disabledKey}) {
            if (!environment.settings->objectForKey(key)) unstored.emplace_back(key);
        }
    }

    list.add(probe);
    reporter.assertThat(list.apps.get().contains(probe), "Sensitive-app add is reflected in the store");
    // This removes the probe even if it was listed before the check; the undo below then adds it
    // back.
    list.remove(probe);
    reporter.assertThat(!list.apps.get().contains(probe),
                        "Sensitive-app removal is reflected in the store — this is what 'survives relaunch' rests on");

    undoSensitiveProbe(list, wasListed, wasDisabled);
    // Removing a key brings back the shipped defaults, so it is done only when the list equals the
    // snapshot and the probe's switched-off state is as before. If they differ, the stored values
    // stay. The loop body needs settings, and unstored has entries only when settings was given.
    if (list.apps.get() == found && list.disabledApps.get().contains(probe) == wasDisabled) {
        for (const auto& key : unstored) environment.settings->removeObject(key);
    }
}

// Works from the list's present state, not from what the check did, so it also fits a run stopped
// halfway. With wasListed and wasDisabled both true and the probe absent, it adds the probe and
// then switches it off.
void SelfTestIntegrationChecks::undoSensitiveProbe(SensitiveAppList& list, bool wasListed, bool wasDisabled) {
    const std::string probe(probeName);
    const bool listed = list.apps.get().contains(probe);
    // A probe that wasn't listed only has to be absent, so the switched-off flag is not looked at
    // here.
    if (!wasListed) {
        if (listed) list.remove(probe);
        return;
    }
    if (!listed) list.add(probe);
    // Read after the possible add, so that it shows the state the entry has now. If wasDisabled is
    // true and this is false, the call becomes setEnabled(false, probe).
    const bool disabled = list.disabledApps.get().contains(probe);
    if (disabled != wasDisabled) list.setEnabled(!wasDisabled, probe);
}

} // namespace velmora
