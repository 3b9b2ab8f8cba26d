#pragma once

#include "app/account/AccountSyncPaneModel.hpp"
#include "app/account/AccountViewModel.hpp"
#include "app/account/SyncIssuesDisclosure.hpp"
#include "app/security/secrets/SecretRedactionPolicy.hpp"

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace velmora {

class AppDependencies;
class Clock;
class Executor;
class LockBoundarySource;
class UserDefaults;

// How the application builds the Account & Sync tab's model and its account view model from its
// services: the account facade, the owner's password check before a Secret Key shows, the screen
// monitor, the lock boundaries, the add-account inbox, the Setup Code links, the kit reader and
// the sync pass behind "Sync Now".
struct AccountSettingsAssembly {
    AccountSettingsAssembly() = delete;

    struct Inputs {
        AppDependencies* dependencies = nullptr; // required
        Executor* main = nullptr;                // required
        UserDefaults* settings = nullptr;        // required
        LockBoundarySource* lockBoundaries = nullptr; // outlives the tab; none: logged by the model
        // Opens a web page (the desktop's browser); none: the model says it can't.
        std::function<void(const std::string&)> openURL{};
        // The WebDAV sheet of the settings window, for the tab's add-account link handling.
        std::function<bool()> isWebDAVSheetShowing{};
        std::function<void()> closeWebDAVSheet{};
    };

    // The account view model's dependencies; no facade when no account service is configured.
    static AccountViewModel::Dependencies viewModelDependencies(const Inputs& inputs);
    // The tab's sources; its view model is made from viewModelDependencies() when a facade exists.
    static AccountSyncPaneModel::Sources paneSources(const Inputs& inputs);

    // What the sync issues list does with this computer's history: finds an issue's clip among the
    // loaded clips and the header rows, reads and toggles its exclusion from sync (kept in the
    // settings, read by every pass), shows the history, deletes the clip, and watches the history.
    struct IssueHistory {
        const ClipHistory::ClipList* loaded = nullptr;
        const HistoryRowList* unloaded = nullptr;
        const std::set<std::string>* excluded = nullptr;
        SecretRedactionPolicy redactionPolicy = SecretRedactionPolicy::redactPreview;
    };
    struct IssueHooks {
        // Read at each drawing; the pointers stay good until the history next changes.
        std::function<IssueHistory()> history{};
        std::function<void(const std::string& id, SyncIssuesDisclosure::RowAction action)> perform{};
        // Calls `changed` after each change of the history; answers the function that stops it.
        std::function<std::function<void()>(std::function<void()> changed)> watchHistory{};
    };
    static IssueHooks issueHooks(const Inputs& inputs, const Clock& clock);
};

} // namespace velmora
