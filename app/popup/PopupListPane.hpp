#pragma once

#include "app/popup/OwnedPublished.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class ClipboardPopupViewModel;
class PopupSelection;
class PopupDisplayList;
class PopupHistory;
class PopupClipList;
class PopupMultiClip;
class PopupPasteStacking;
class NotificationCenter;
struct Notification;
struct PopupKeyEvent;
struct VelmoraItem;

// The popup's list as the views and the keys reach it: the selection's own
// operations, the keys, the screen watch and the presentation around a showing.
// The popup's model owns it (ClipboardPopupViewModel::listPane()); a view that shows this part
// of the popup is handed it and includes nothing of the rest.
class PopupListPane {
public:
    explicit PopupListPane(ClipboardPopupViewModel& owner) : owner_(owner) {}
    PopupListPane(const PopupListPane&) = delete;
    PopupListPane& operator=(const PopupListPane&) = delete;

    // What the list stands on, owned by the popup's model: the selection over its
    // rows, the rows, the history behind them, several clips at once.
    PopupSelection& selection() const;
    PopupDisplayList& displayList() const;
    PopupHistory& history() const;
    std::shared_ptr<PopupClipList> sharedClipList() const;
    PopupMultiClip& multiClip() const;
    PopupPasteStacking& pasteStacking() const;
    NotificationCenter& notificationCenter() const;
    // The screen reader's seams of the popup's model: speaks the highlighted row; whether one runs.
    std::function<void(const std::string&)>& announceHighlight() const;
    std::function<bool()>& isVoiceOverRunning() const;

    // The selection's own operations the item actions call.
    void setSelectedIndex(int index);
    bool canSelectCurrent() const;
    void clearMultiSelection();
    std::int64_t popupOpenScrollRevision() const;
    std::int64_t popupHideScrollRevision() const;
    bool handleDeleteChord();
    // True when the key was handled and must travel no further.
    bool handleKeyPress(const PopupKeyEvent& event);
    void navigateUp();
    void navigateDown();
    void submit();
    bool toggleSnippetsViaChord();
    // The list's secret verdict; the rebuild the item actions ask for.
    bool isSecret(const VelmoraItem& item);
    void updateFilteredItems();
    OwnedPublished<bool, ClipboardPopupViewModel>& isBeingObserved() const;
    OwnedPublished<std::int64_t, ClipboardPopupViewModel>& syncIssuesGeneration() const;
    // Asks the search field to take the keyboard back.
    void requestSearchFocus();
    OwnedPublished<bool, ClipboardPopupViewModel>& pressPastes() const;
    // The desktop's reduce-motion setting, as the list last saw it.
    bool reduceMotion() const;
    void setReduceMotion(bool reduce);
    void handlePopupHideNotification();
    void handlePopupWillShowNotification(const Notification& notification);
    void handlePopupDidHideNotification();
    // Hides every revealed secret and forgets the files resolved for the pane.
    void clearRevealedSecrets();
    // Re-reads how long a reveal lasts and whether Return pastes into the previous window.
    void refreshPresentationPolicies();
    // Once the popup is gone: ends a rename and counts the hide for the highlight timing.
    void popupDidHide();
    // What the multi-selection may be offered as a whole.
    PopupItemActionCatalogue::MultiSelectionCapabilities multiSelectionCapabilities();
    // The display text of the app's paste-from-stack shortcut; none, or empty: "None".
    std::function<std::optional<std::string>()>& pasteFromStackShortcutText() const;

private:
    ClipboardPopupViewModel& owner_;
};

} // namespace velmora
