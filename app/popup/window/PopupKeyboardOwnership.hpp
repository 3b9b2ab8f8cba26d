#pragma once

#include <functional>
#include <optional>

namespace velmora {

// The kinds of keyboard holder the popup panel tells apart.
enum class PopupResponderKind {
    nothing,      // resigning the keyboard to nobody
    panel,        // the panel itself
    searchField,  // the search field, the keyboard's home
    renameField,  // a row's inline name field
    paneEditor,   // the detail pane's inline editor
    paneText,     // the detail pane's read-only text
    other,        // any other control
};

// The last input the user gave, as the popup judges focus changes by it.
struct PopupUserEvent {
    enum class Kind { keyDown, leftMouseDown, rightMouseDown, otherMouseDown, other };
    // The key of a key-down, as far as the rules care.
    enum class Key { none, tab, backtab, other };

    Kind kind = Kind::other;
    Key key = Key::none;
    // Monotonic time of the event, seconds.
    double timestamp = 0;
    // Whether the event went to a window of the popup panel.
    bool inPanel = false;
};

// Who holds the popup's keyboard and when it may move. The search field is the
// keyboard's home; for a moment after a keyboard session opens the popup it keeps the
// keyboard against every change but the user's own. Plain state, driven by the panel
// on the main thread; times are monotonic seconds.
class PopupKeyboardOwnership {
public:
    // How old the user's event may be for a change to count as theirs.
    static constexpr double userEventMaxAge = 1.0;
    // How long the search field keeps the keyboard after a keyboard session opens the popup.
    static constexpr double sessionHoldDuration = 1.0;

    // --- the search-field hold --------------------------------------------------------------

    bool isSearchFieldSessionHoldActive(double now) const { return searchFieldSessionHoldUntil_ > now; }
    void holdSearchFieldOnSessionOpen(double duration, double now) { searchFieldSessionHoldUntil_ = now + duration; }
    double searchFieldSessionHoldUntil() const { return searchFieldSessionHoldUntil_; }

    // Whether a change of keyboard holder to `to` may happen now. Ends the hold when the change
    // goes to a text target or comes from the user's Tab, Back-Tab or click in the panel.
    bool allowsSearchFieldSessionHoldTransition(PopupResponderKind to, const std::optional<PopupUserEvent>& event,
                                                double now);
    // A Tab or Back-Tab key-down, or a left or right click in the panel, at most 1 s old.
    static bool isUserExitFromSearchHold(const std::optional<PopupUserEvent>& event, double now);
    // A left, right or other mouse-down at most 1 s old: what lets an editor give up the keyboard.
    static bool isRecentMouseDown(const std::optional<PopupUserEvent>& event, double now);

    // What a keyboard-session opening should do.
    struct SessionOpenFacts {
        bool isRenaming = false;
        bool isEditingInline = false;
        bool onlyWhileHoldActive = false;
        bool panelVisible = false;
    };
    struct SessionOpenPlan {
        bool sendKeyboardHome = false;
        bool raiseSearchFocusRequest = false;
    };
    // Starts the hold (unless only an active hold may act) and says whether the search field
    // should take the keyboard now. A rename or an inline edit keeps the keyboard: no hold.
    SessionOpenPlan focusSearchFieldOnKeyboardSessionOpen(const SessionOpenFacts& facts, double now);

    // --- the change of holder ------------------------------------------------------------------

    // The holder before a change, with its own answer to whether it lets the keyboard go
    // (asked only when the rules reach it; given whether the search field is taking the
    // keyboard home on purpose).
    struct CurrentHolder {
        PopupResponderKind kind = PopupResponderKind::nothing;
        bool isTarget = false;  // the holder is the requested responder itself
        std::function<bool(bool intentionalSearchTakeover)> letsGo;
    };
    // The panel's gate for a change of keyboard holder: the hold first, then the rename
    // field, the inline editor and the pane's text each keep the keyboard until they let go.
    bool allowsFirstResponderChange(PopupResponderKind to, const CurrentHolder& current,
                                    const std::optional<PopupUserEvent>& event, double now);

    // Runs `body` as the search field's own, intentional taking of the keyboard.
    template <typename Body>
    auto withIntentionalSearchKeyboardTakeover(Body&& body) -> decltype(body()) {
        struct Restore {
            bool& flag;
            bool previous;
            ~Restore() { flag = previous; }
        } restore{isTakingKeyboardHomeIntentionally_, isTakingKeyboardHomeIntentionally_};
        isTakingKeyboardHomeIntentionally_ = true;
        return body();
    }
    bool isTakingKeyboardHomeIntentionally() const { return isTakingKeyboardHomeIntentionally_; }

    // --- the keyboard's home and claims ----------------------------------------------------------

    // Installed by the search field: gives it the keyboard. A later installation replaces it.
    std::function<void()> returnKeyboardHome;

    // A view that wants the search field to stand back claims the keyboard; `take` tries to
    // take it and says whether it now holds it. `owner` is the claim's identity only.
    void claimKeyboard(const void* owner, std::function<bool()> take);
    // Clears the claim when `owner` made it.
    void releaseKeyboardClaim(const void* owner);
    const std::function<bool()>& keyboardClaimant() const { return keyboardClaimant_; }
    const void* keyboardClaimantOwner() const { return keyboardClaimantOwner_; }

private:
    double searchFieldSessionHoldUntil_ = 0;
    bool isTakingKeyboardHomeIntentionally_ = false;
    std::function<bool()> keyboardClaimant_;
    const void* keyboardClaimantOwner_ = nullptr;
};

} // namespace velmora

namespace velmora {

// A keyboard target of the popup says what kind of holder it is and whether it lets the
// keyboard go now; widgets that do not implement it count as `other` and always let go.
class PopupKeyboardHolder {
public:
    virtual ~PopupKeyboardHolder() = default;
    virtual PopupResponderKind popupResponderKind() const = 0;
    // Asked when the keyboard is about to move from this holder to one of kind `to`.
    virtual bool allowsKeyboardToLeave(PopupResponderKind to, bool intentionalSearchTakeover) const {
        (void)to;
        (void)intentionalSearchTakeover;
        return true;
    }
};

} // namespace velmora
