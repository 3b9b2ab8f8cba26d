#pragma once

#include "platform/foundation/ListenerRoad.hpp"

#include <optional>
#include <string>

namespace velmora {

// The pane of the settings window a request opens at; `lastShown` leaves the window at the pane it
// showed last.
enum class RequestedSettingsTab { lastShown, hotkeys, accountSync, storage };

// The category composer asked for: a new category for the clip `itemID`, or the category named
// renamed or deleted.
struct CategoryComposerRequest {
    enum class Action { create, rename, remove };
    Action action = Action::create;
    std::optional<std::string> category;
    std::optional<std::string> itemID;
    bool operator==(const CategoryComposerRequest&) const = default;
};

// What the popup and the history's notices ask of the shell: open the settings window at a pane,
// compose a category, save the search typed as a smart category. Called on the main thread, at
// once, as the user asks.
class PopupShellRequestListener {
public:
    virtual ~PopupShellRequestListener() = default;
    virtual void openSettingsRequested(RequestedSettingsTab tab) = 0;
    virtual void categoryComposerRequested(const CategoryComposerRequest& request) = 0;
    virtual void saveSearchRequested(const std::string& query) = 0;
};

// The road those requests travel: the assembly builds it and hands it, as a
// PopupShellRequestListener, to the parts that ask; the shell connects to it. Thread-safe.
class PopupShellRequestRoad final : public PopupShellRequestListener, public ListenerRoad<PopupShellRequestListener> {
public:
    void openSettingsRequested(RequestedSettingsTab tab) override {
        deliver([tab](PopupShellRequestListener& listener) { listener.openSettingsRequested(tab); });
    }
    void categoryComposerRequested(const CategoryComposerRequest& request) override {
        deliver([request](PopupShellRequestListener& listener) { listener.categoryComposerRequested(request); });
    }
    void saveSearchRequested(const std::string& query) override {
        deliver([query](PopupShellRequestListener& listener) { listener.saveSearchRequested(query); });
    }
};

} // namespace velmora
