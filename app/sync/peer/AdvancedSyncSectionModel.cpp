/*
 * Turns the state of nearby pairing and the WebDAV switch into a flat list of display items, and
 * turns user actions back into calls on a pairing controller. The member items() gathers
 * currentInputs() and hands them to the static items(), which decides from the inputs alone what
 * is shown. ensureController() fetches the controller when it is first needed and subscribes to
 * its observables, and each delivery bumps `changes`. The join error and the sheet flag live here
 * and not in the controller, so methods here signal when those change.
 */
#include "app/sync/peer/AdvancedSyncSectionModel.hpp"

#include "app/sync/LocalPairingStrings.hpp"
#include "app/sync/MultipeerPairing.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <variant>

namespace velmora {

namespace {

using AdvancedItem = AdvancedSyncSectionModel::Item;
using AdvancedItemID = AdvancedSyncSectionModel::ItemID;
using AdvancedItemKind = AdvancedSyncSectionModel::ItemKind;
using AdvancedTextStyle = AdvancedSyncSectionModel::TextStyle;
using AdvancedAction = AdvancedSyncSectionModel::Action;
using AdvancedPhase = LocalPeerPairingController::Phase;

std::string advancedText(const char* key) { return LocalPairingStrings::localized(key); }

AdvancedItem advancedTextItem(AdvancedItemID id, std::string text, AdvancedTextStyle style, std::string identifier = {},
                              bool selectable = false) {
    AdvancedItem item;
    item.id = id;
    item.kind = AdvancedItemKind::text;
    item.text = std::move(text);
    item.style = style;
    item.selectable = selectable;
    item.identifier = std::move(identifier);
    return item;
}

AdvancedItem advancedButton(AdvancedItemID id, const char* key, AdvancedAction action, std::string identifier = {}) {
    AdvancedItem item;
    item.id = id;
    item.kind = AdvancedItemKind::button;
    item.text = advancedText(key);
    item.identifier = std::move(identifier);
    item.action = action;
    return item;
}

std::string advancedJoinedPeers(const std::vector<std::string>& peers) {
    std::string joined;
    for (const std::string& peer : peers) {
        // The separator goes before each name but the first, so "A" and "B" give "A, B" and an
        // empty list gives an empty text.
        if (!joined.empty()) joined += ", ";
        joined += peer;
    }
    return joined;
}

std::string advancedTrimmedCode(const std::string& code) {
    const auto first = code.find_first_not_of(" \t\r\n");
    // Text of blanks alone, or none, ends here; substr would throw if it were given npos as its
    // start.
    if (first == std::string::npos) return {};
    const auto last = code.find_last_not_of(" \t\r\n");
    // Only the ends are trimmed. " 12 34\n" has its first kept character at 1 and its last at 5,
    // so 5 - 1 + 1 = 5 characters remain: "12 34".
    return code.substr(first, last - first + 1);
}

// Appends the pairing items in display order. The repair notice, the paired list and the forget
// failure do not depend on the phase and come first; the controls that follow are chosen by the
// phase.
void advancedAppendPairingBlock(std::vector<AdvancedItem>& items, const AdvancedSyncSectionModel::Inputs& inputs) {
    items.push_back(advancedTextItem(AdvancedItemID::intro, advancedText(LocalPairingStrings::introKey),
                                     AdvancedTextStyle::helpSecondary));
    if (!inputs.peersNeedingRepair.empty()) {
        items.push_back(advancedTextItem(AdvancedItemID::needsRepair,
                                         advancedText(LocalPairingStrings::needsRepairKey) + " " +
                                             advancedJoinedPeers(inputs.peersNeedingRepair),
                                         AdvancedTextStyle::critical, "settings.sync.local-pairing-needs-repair"));
    }
    if (!inputs.pairedPeers.empty()) {
        AdvancedItem list;
        list.id = AdvancedItemID::pairedComputers;
        list.kind = AdvancedItemKind::peerList;
        list.text = advancedText(LocalPairingStrings::pairedWithKey);
        list.controlTitle = advancedText(LocalPairingStrings::forgetKey);
        list.identifier = AdvancedSyncSectionModel::pairedComputersIdentifier;
        list.peers = inputs.pairedPeers;
        // One line is added per paired peer, so `peerLines` and `peers` run in step: the line at
        // an index belongs to the peer at that index. Refusing peers that are not in the paired
        // list are left out altogether.
        for (const std::string& peer : inputs.pairedPeers) {
            const bool refusing = std::find(inputs.refusingPeers.begin(), inputs.refusingPeers.end(), peer) !=
                                  inputs.refusingPeers.end();
            // A computer that forgot this one is not shown as a pairing that syncs.
            if (refusing) {
                list.refusingPeers.push_back(peer);
                list.peerLines.push_back("\u201C" + peer + "\u201D " + advancedText(LocalPairingStrings::forgottenByKey));
            } else {
                list.peerLines.push_back(list.text + " " + peer + ".");
            }
        }
        items.push_back(std::move(list));
    }
    if (inputs.forgetFailure) {
        items.push_back(advancedTextItem(AdvancedItemID::forgetFailed, *inputs.forgetFailure,
                                         AdvancedTextStyle::critical, "settings.sync.local-pairing-forget-failed"));
    }
    if (!inputs.phase) {
        // No controller: nothing can be started from here.
        items.push_back(advancedTextItem(AdvancedItemID::linkUnavailable,
                                         advancedText(LocalPairingStrings::linkUnavailableKey),
                                         AdvancedTextStyle::critical, "settings.sync.local-pairing-link-unavailable"));
        // Needed because the code below dereferences the phase. This path also offers no button to
        // try again, unlike a controller that reports its link as unavailable.
        return;
    }
    const AdvancedPhase::Value& phase = inputs.phase->value;
    if (std::holds_alternative<AdvancedPhase::Idle>(phase)) {
        items.push_back(advancedButton(AdvancedItemID::showCode, LocalPairingStrings::showCodeKey,
                                       AdvancedAction::showCode, "settings.sync.local-pairing-start"));
        items.push_back(advancedTextItem(AdvancedItemID::joinPrompt, advancedText(LocalPairingStrings::joinPromptKey),
                                         AdvancedTextStyle::helpSecondary));
        AdvancedItem entry;
        entry.id = AdvancedItemID::joinCode;
        entry.kind = AdvancedItemKind::codeEntry;
        entry.text = advancedText(LocalPairingStrings::joinPlaceholderKey);
        entry.identifier = AdvancedSyncSectionModel::joinCodeIdentifier;
        // The field carries the same action as the button below it, so both lead to the same
        // branch of perform().
        entry.action = AdvancedAction::join;
        items.push_back(std::move(entry));
        items.push_back(advancedButton(AdvancedItemID::join, LocalPairingStrings::joinKey, AdvancedAction::join,
                                       AdvancedSyncSectionModel::joinIdentifier));
        // The error is shown in the idle phase only, next to the field it is about.
        if (inputs.joinError) {
            items.push_back(advancedTextItem(AdvancedItemID::joinError, *inputs.joinError, AdvancedTextStyle::critical,
                                             "settings.sync.local-pairing-join-error"));
        }
    } else if (std::holds_alternative<AdvancedPhase::Advertising>(phase)) {
        // While the code is still empty its line is left out, and the waiting text and Stop button
        // can appear without it.
        if (!inputs.pairingCode.empty()) {
            items.push_back(advancedTextItem(AdvancedItemID::code, inputs.pairingCode, AdvancedTextStyle::pairingCode,
                                             "settings.sync.local-pairing-code", true));
        }
        // The verification code decides between two states of advertising. Before it exists the
        // user can only wait or stop; once it exists, the code and the button that confirms it
        // take the place of the waiting text. The confirm button is therefore never offered
        // without a code to compare.
        if (inputs.sasHex) {
            items.push_back(
                advancedTextItem(AdvancedItemID::verification,
                                 advancedText(LocalPairingStrings::verificationCodeKey) + " " + *inputs.sasHex,
                                 AdvancedTextStyle::monospaced, "settings.sync.local-pairing-sas", true));
            items.push_back(advancedButton(AdvancedItemID::codesMatch, LocalPairingStrings::codesMatchKey,
                                           AdvancedAction::codesMatch, "settings.sync.local-pairing-confirm"));
        } else {
            items.push_back(advancedTextItem(AdvancedItemID::waiting, advancedText(LocalPairingStrings::waitingKey),
                                             AdvancedTextStyle::helpSecondary));
        }
        items.push_back(advancedButton(AdvancedItemID::stop, LocalPairingStrings::stopKey, AdvancedAction::stop,
                                       "settings.sync.local-pairing-stop"));
    } else if (const auto* paired = std::get_if<AdvancedPhase::Paired>(&phase)) {
        // The list above names the new computer with its Forget button; the line is for a
        // pairing the list does not show (its index could not be read).
        const auto& listed = inputs.pairedPeers;
        if (std::find(listed.begin(), listed.end(), paired->peerName) == listed.end()) {
            items.push_back(
                advancedTextItem(AdvancedItemID::pairedWith,
                                 advancedText(LocalPairingStrings::pairedWithKey) + " " + paired->peerName + ".",
                                 AdvancedTextStyle::help));
        }
        items.push_back(advancedTextItem(AdvancedItemID::pairedVerification,
                                         advancedText(LocalPairingStrings::verificationCodeKey) + " " + paired->sasHex,
                                         AdvancedTextStyle::monospaced, {}, true));
        items.push_back(advancedButton(AdvancedItemID::pairAnother, LocalPairingStrings::pairAnotherKey,
                                       AdvancedAction::pairAnother));
    } else if (const auto* failed = std::get_if<AdvancedPhase::Failed>(&phase)) {
        // The message comes from the controller and is shown as it is.
        items.push_back(advancedTextItem(AdvancedItemID::failed, failed->message, AdvancedTextStyle::critical,
                                         "settings.sync.local-pairing-failed"));
    } else {
        // Takes the phases not matched above, LinkUnavailable among them.
        items.push_back(advancedTextItem(AdvancedItemID::linkUnavailable,
                                         advancedText(LocalPairingStrings::linkUnavailableKey),
                                         AdvancedTextStyle::critical, "settings.sync.local-pairing-link-unavailable"));
    }
    // Tested apart from the chain above because two phases share the button, which follows their
    // message as the last pairing item.
    if (std::holds_alternative<AdvancedPhase::Failed>(phase) ||
        std::holds_alternative<AdvancedPhase::LinkUnavailable>(phase)) {
        items.push_back(
            advancedButton(AdvancedItemID::tryAgain, LocalPairingStrings::tryAgainKey, AdvancedAction::tryAgain));
    }
}

} // namespace

AdvancedSyncSectionModel::AdvancedSyncSectionModel(Executor& main, SwitchSource switches, ControllerSource controller)
    : main_(main), switches_(std::move(switches)), controllerSource_(std::move(controller)) {
    // The switches are read at almost every entry point, so a missing source is refused at once. A
    // missing controller source is allowed and ends in the same display as a source that returns
    // nothing.
    if (!switches_) throw std::invalid_argument("AdvancedSyncSectionModel needs its switches");
}

AdvancedSyncSectionModel::~AdvancedSyncSectionModel() = default;

// Depends on nothing but its argument, so a given state can be turned into items without a
// controller. With both switches off the list is empty; with both on the WebDAV row comes last.
std::vector<AdvancedSyncSectionModel::Item> AdvancedSyncSectionModel::items(const Inputs& inputs) {
    std::vector<Item> items;
    if (inputs.switches.localPairing) advancedAppendPairingBlock(items, inputs);
    if (inputs.switches.webDAV) {
        Item row;
        row.id = ItemID::webDAV;
        row.kind = ItemKind::settingsRow;
        row.text = webDAVTitle;
        row.subtitle = webDAVSubtitle;
        row.controlTitle = webDAVConfigure;
        row.identifier = webDAVConfigureIdentifier;
        row.action = Action::configureWebDAV;
        items.push_back(std::move(row));
    }
    return items;
}

// Reading the items can have an effect: with pairing switched on, the first call creates the
// controller and its subscriptions.
std::vector<AdvancedSyncSectionModel::Item> AdvancedSyncSectionModel::items() { return items(currentInputs()); }

// Finds the code field, which is listed only when pairing is on, a controller exists and its phase
// is Idle. In other states there is nothing to focus.
std::optional<AdvancedSyncSectionModel::ItemID> AdvancedSyncSectionModel::initialFocus() {
    for (const Item& item : items()) {
        if (item.kind == ItemKind::codeEntry) return item.id;
    }
    return std::nullopt;
}

AdvancedSyncSectionModel::Inputs AdvancedSyncSectionModel::currentInputs() {
    Inputs inputs;
    inputs.switches = switches_();
    // The controller is neither created nor read while pairing is switched off. Without one,
    // `phase` stays empty, which is how the item builder learns that the link is unavailable.
    if (inputs.switches.localPairing) {
        ensureController();
        if (controller_) {
            inputs.phase = controller_->phase.get();
            inputs.pairingCode = controller_->pairingCode.get();
            inputs.sasHex = controller_->sasHex.get();
            inputs.peersNeedingRepair = controller_->peersNeedingRepair.get();
            inputs.pairedPeers = controller_->pairedPeers.get();
            inputs.refusingPeers = controller_->refusingPeers.get();
            inputs.forgetFailure = controller_->forgetFailure.get();
        }
    }
    inputs.joinError = joinError_;
    return inputs;
}

void AdvancedSyncSectionModel::ensureController() {
    if (askedForController_) return;
    // Set before the source is called, so the source is asked only once in the model's life. If it
    // returns nothing, later calls do not ask again and the error below is logged a single time.
    askedForController_ = true;
    if (controllerSource_) controller_ = controllerSource_();
    if (!controller_) {
        logger_.error("No nearby pairing controller: the pairing controls show the link unavailable");
        return;
    }
    // Taken before subscribing, so that phaseChanged has something to compare with: a first
    // delivery equal to this phase is not logged as a new pairing or failure.
    lastPhase_ = controller_->phase.get();
    // The callbacks capture `this`, so the subscriptions are held by the model and must not
    // outlive it. They are delivered through the main executor. The phase has its own handler
    // because it is also logged; the other values only signal a change.
    subscriptions_.push_back(
        controller_->phase.subscribe(main_, [this](const AdvancedPhase& phase) { phaseChanged(phase); }));
    subscriptions_.push_back(controller_->pairingCode.subscribe(main_, [this](const std::string&) { changed(); }));
    subscriptions_.push_back(
        controller_->sasHex.subscribe(main_, [this](const std::optional<std::string>&) { changed(); }));
    subscriptions_.push_back(
        controller_->peersNeedingRepair.subscribe(main_, [this](const std::vector<std::string>&) { changed(); }));
    subscriptions_.push_back(
        controller_->pairedPeers.subscribe(main_, [this](const std::vector<std::string>&) { changed(); }));
    subscriptions_.push_back(
        controller_->refusingPeers.subscribe(main_, [this](const std::vector<std::string>&) { changed(); }));
    subscriptions_.push_back(
        controller_->forgetFailure.subscribe(main_, [this](const std::optional<std::string>&) { changed(); }));
}

void AdvancedSyncSectionModel::forget(const std::string& peer) {
    // Uses the same gates as perform(): nothing happens while pairing is off or without a
    // controller. The outcome comes back through the controller's observables, not from this call.
    if (!switches_().localPairing) return;
    ensureController();
    if (!controller_) return;
    controller_->forget(peer);
}

void AdvancedSyncSectionModel::phaseChanged(const AdvancedPhase& phase) {
    const auto* paired = std::get_if<AdvancedPhase::Paired>(&phase.value);
    // A pairing is logged only when the phase differs from the last one, so a repeated delivery
    // adds no second line. The change is signalled below in either case.
    if (paired && lastPhase_ != phase) {
        // Neither the pairing code nor the verification code is ever logged.
        logger_.info("Paired with nearby computer {}", {pub(paired->peerName)});
    }
    if (const auto* failed = std::get_if<AdvancedPhase::Failed>(&phase.value); failed && lastPhase_ != phase) {
        logger_.notice("Pairing with a nearby computer failed: {}", {pub(failed->message)});
    }
    // Updated after both comparisons above, which need the previous phase.
    lastPhase_ = phase;
    changed();
}

// The number itself means nothing; raising it makes each value differ from the one before, so that
// setting it counts as a change.
void AdvancedSyncSectionModel::changed() { changes.set(changes.get() + 1); }

void AdvancedSyncSectionModel::perform(Action action) {
    // Handled before the pairing part so that opening the sheet depends on its own switch only,
    // creates no controller and leaves a join error in place. A second request while the sheet is
    // showing does nothing.
    if (action == Action::configureWebDAV) {
        if (!switches_().webDAV || webDAVSheetShowing_) return;
        webDAVSheetShowing_ = true;
        changed();
        return;
    }
    if (!switches_().localPairing) return;
    ensureController();
    if (!controller_) return;
    // Remembered before the reset, since every pairing action clears the old error and the end of
    // the method has to know whether there was one to take off the display.
    const bool hadError = joinError_.has_value();
    joinError_.reset();
    switch (action) {
    case Action::showCode:
    case Action::pairAnother:
    case Action::tryAgain:
        // Showing a code, pairing another computer and trying again are all the same request:
        // start advertising.
        controller_->startAdvertising();
        break;
    case Action::join: {
        const std::string code = advancedTrimmedCode(joinCode_);
        // The check runs on the trimmed code, so blanks around a pasted code do not make it
        // invalid.
        if (!MultipeerPairingCoordinator::isValidPairingCode(code)) {
            // The attempt is not started; the typed text stays to be corrected.
            joinError_ = userMessage(MultipeerPairingFailure::invalidPairingCode);
            // Signalled here because the return skips the check at the end of the method.
            changed();
            return;
        }
        // The stored text can go first, as `code` is a separate copy. A later failure of the
        // attempt therefore does not bring the typed text back.
        joinCode_.clear();
        controller_->startJoining(code);
        break;
    }
    case Action::codesMatch:
        controller_->confirmCodesMatch();
        break;
    case Action::stop:
        controller_->stopAdvertising();
        break;
    // Already handled at the top; the case is listed so that the switch names every action it can
    // be given.
    case Action::configureWebDAV:
        break;
    }
    // Phase changes set off by the calls above are signalled by the subscriptions. Only the
    // vanished error is known here alone.
    if (hadError) changed();
}

void AdvancedSyncSectionModel::setJoinCode(std::string code) {
    // Setting the same text again must not clear the error, because the rejected code is still the
    // one in the field.
    if (code == joinCode_) return;
    joinCode_ = std::move(code);
    // Ordinary typing signals nothing; a change is signalled only when the edit removes an error
    // from the items.
    if (joinError_) {
        joinError_.reset();
        changed();
    }
}

void AdvancedSyncSectionModel::windowClosed() {
    dismissWebDAVSheet();
    // Closing the window ends advertising only. A paired or failed phase stays as it is, and so do
    // the typed code and its error; paneLeft() is the one that clears those.
    if (controller_ && std::holds_alternative<AdvancedPhase::Advertising>(controller_->phase.get().value)) {
        controller_->stopAdvertising();
    }
}

void AdvancedSyncSectionModel::paneLeft() {
    dismissWebDAVSheet();
    // Has to be read before the two resets below, which would make it false every time.
    const bool hadEntry = !joinCode_.empty() || joinError_.has_value();
    joinCode_.clear();
    joinError_.reset();
    // Goes further than closing the window: any phase but Idle is stopped, finished and failed
    // ones included. The controller is used only if it already exists, so leaving the pane never
    // creates one.
    if (controller_ && !std::holds_alternative<AdvancedPhase::Idle>(controller_->phase.get().value)) {
        controller_->stopAdvertising();
    }
    if (hadEntry) changed();
}

void AdvancedSyncSectionModel::dismissWebDAVSheet() {
    // Both closing the window and leaving the pane come through here, so with no sheet showing the
    // call has to pass without signalling a change.
    if (!webDAVSheetShowing_) return;
    webDAVSheetShowing_ = false;
    changed();
}

} // namespace velmora
