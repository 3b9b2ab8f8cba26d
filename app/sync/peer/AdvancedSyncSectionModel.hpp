#pragma once

#include "app/sync/peer/LocalPeerPairingController.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Subscription.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Executor;

// What the "Advanced" section of the sync settings shows, item by item from top to bottom,
// and what its controls do: the pairing with a nearby computer (over the pane's one
// LocalPeerPairingController) and the entry to the WebDAV settings. Each part is there only
// while its switch is on; the switches are read every time the content is asked for.
//
// Besides showing a code for the other computer, the idle section takes the code the other
// computer shows (a pairing needs one side to enter the other's code): a code that is not six
// digits is refused with the controller's own text, and the attempt is not started.
//
// Main executor only. `changes` counts every change of what the section shows.
class AdvancedSyncSectionModel {
public:
    struct Switches {
        bool localPairing{false};
        bool webDAV{false};
        bool operator==(const Switches&) const = default;
    };
    using SwitchSource = std::function<Switches()>;
    // Gives the pane's pairing controller; asked once, the first time the pairing block shows.
    using ControllerSource = std::function<std::shared_ptr<LocalPeerPairingController>()>;

    enum class ItemID {
        intro,
        needsRepair,
        // The computers this one is paired with, each with a way to forget it.
        pairedComputers,
        forgetFailed,
        showCode,
        joinPrompt,
        joinCode,
        join,
        joinError,
        code,
        verification,
        codesMatch,
        waiting,
        stop,
        pairedWith,
        pairedVerification,
        pairAnother,
        failed,
        linkUnavailable,
        tryAgain,
        webDAV,
    };
    // peerList: one line per computer in `peers` (its words in `peerLines`), "Paired with <name>."
    // or, for one of `refusingPeers`, that it forgot this computer, and a "Forget" button that
    // forgets that computer (forget(name)).
    enum class ItemKind { text, button, codeEntry, settingsRow, peerList };
    enum class TextStyle {
        // VLFont.help in the label colour.
        help,
        // VLFont.help in VLSecondaryText.
        helpSecondary,
        // VLFont.help in VLStatus.critical.
        critical,
        // VLFont.helpMonospaced.
        monospaced,
        // VLFont.pairingCode.
        pairingCode,
    };
    enum class Action { showCode, join, codesMatch, stop, pairAnother, tryAgain, configureWebDAV };

    struct Item {
        ItemID id{ItemID::intro};
        ItemKind kind{ItemKind::text};
        // A text's words, a button's title (its mnemonic marked with '&'), an entry's
        // placeholder, a settings row's title.
        std::string text{};
        TextStyle style{TextStyle::help};
        bool selectable{false};
        // The accessibility identifier (the widget's object name); empty for none.
        std::string identifier{};
        // What a button, an entry's Return or a row's control does.
        std::optional<Action> action{};
        // A settings row's subtitle and its button's title.
        std::string subtitle{};
        std::string controlTitle{};
        // A peer list's computers, in the order they were paired, and each one's line.
        std::vector<std::string> peers{};
        std::vector<std::string> peerLines{};
        // Those of `peers` that refused this computer because they forgot it: their lines are
        // shown in VLStatus.critical.
        std::vector<std::string> refusingPeers{};
        bool operator==(const Item&) const = default;
    };

    // What the items are worked out from.
    struct Inputs {
        Switches switches{};
        // Absent when the pairing block has no controller to show.
        std::optional<LocalPeerPairingController::Phase> phase{};
        std::string pairingCode{};
        std::optional<std::string> sasHex{};
        std::vector<std::string> peersNeedingRepair{};
        std::vector<std::string> pairedPeers{};
        // Those of pairedPeers that refused this computer because they forgot it.
        std::vector<std::string> refusingPeers{};
        std::optional<std::string> forgetFailure{};
        std::optional<std::string> joinError{};
    };

    static constexpr const char* webDAVTitle = "WebDAV / Nextcloud";
    static constexpr const char* webDAVSubtitle = "Self-hosted end-to-end sync for teams running their own server.";
    static constexpr const char* webDAVConfigure = "Configure\u2026";
    static constexpr const char* webDAVConfigureIdentifier = "settings.sync.webdav-configure-button";
    static constexpr const char* joinCodeIdentifier = "settings.sync.local-pairing-join-code";
    static constexpr const char* joinIdentifier = "settings.sync.local-pairing-join";
    static constexpr const char* pairedComputersIdentifier = "settings.sync.local-pairing-paired-computers";
    // Each forget button is named this, followed by the computer's name.
    static constexpr const char* forgetIdentifierPrefix = "settings.sync.local-pairing-forget.";
    // The question asked before a computer is forgotten.
    static constexpr const char* forgetConfirmationIdentifier = "settings.sync.local-pairing-forget-confirmation";

    AdvancedSyncSectionModel(Executor& main, SwitchSource switches, ControllerSource controller);
    ~AdvancedSyncSectionModel();
    AdvancedSyncSectionModel(const AdvancedSyncSectionModel&) = delete;
    AdvancedSyncSectionModel& operator=(const AdvancedSyncSectionModel&) = delete;

    // The section is there only while at least one switch is on.
    static bool isShown(Switches switches) { return switches.localPairing || switches.webDAV; }
    bool isShown() const { return isShown(switches_()); }

    // The section's items, top to bottom (none when it is not shown).
    static std::vector<Item> items(const Inputs& inputs);
    // The items now; makes the controller the first time the pairing block shows.
    std::vector<Item> items();
    // The item that takes the keyboard when the window opens: the code entry in the idle phase.
    std::optional<ItemID> initialFocus();

    void perform(Action action);
    // The "Forget" button of a paired computer: forgets it through the controller.
    void forget(const std::string& peer);
    const std::string& joinCode() const { return joinCode_; }
    // The text typed into the code entry; typing clears an earlier refusal.
    void setJoinCode(std::string code);

    // The WebDAV settings sheet is up (from "Configure…" until it is dismissed).
    bool isWebDAVSheetShowing() const { return webDAVSheetShowing_; }
    void dismissWebDAVSheet();

    // The window went away: an attempt still waiting for the other computer stops (it ends
    // with the pane) and the WebDAV sheet goes. A finished pairing stays on show.
    void windowClosed();
    // Another pane took the window's place: what the section showed is over. Any attempt,
    // finished or not, ends (the section comes back idle), the code being typed and its
    // refusal are dropped, and the WebDAV sheet goes.
    void paneLeft();

    // The controller, once it has been made (null before, or when none could be had).
    const std::shared_ptr<LocalPeerPairingController>& controller() const { return controller_; }

    Published<std::uint64_t> changes{0};

private:
    Inputs currentInputs();
    void ensureController();
    void phaseChanged(const LocalPeerPairingController::Phase& phase);
    void changed();

    Executor& main_;
    SwitchSource switches_;
    ControllerSource controllerSource_;
    std::shared_ptr<LocalPeerPairingController> controller_{};
    bool askedForController_{false};
    std::vector<Subscription> subscriptions_{};
    std::optional<LocalPeerPairingController::Phase> lastPhase_{};
    std::string joinCode_{};
    std::optional<std::string> joinError_{};
    bool webDAVSheetShowing_{false};
    Logger logger_{"Sync"};
};

} // namespace velmora
