#pragma once

#include "platform/foundation/ListenerRoad.hpp"

#include <functional>
#include <utility>

namespace velmora {

// One showing of the popup as the shell announces it.
struct PopupShowing {
    // The popup was on screen already: it is shown again, not opened.
    bool alreadyVisible = false;
    // The shell only asks again for the keyboard of the popup it is showing. Such a showing keeps
    // its moment: the list is not rebuilt for a clock that moved on by a few milliseconds.
    bool focusReassertion = false;
    bool operator==(const PopupShowing&) const = default;
};

// What becomes of the popup on screen: it is about to show (opened, shown again, or given the
// keyboard once more) and it went away. Called on the shell's thread (the main executor), at once,
// as the shell shows and hides the popup.
class PopupVisibilityListener {
public:
    virtual ~PopupVisibilityListener() = default;
    virtual void popupWillShow(const PopupShowing& showing) = 0;
    virtual void popupDidHide() = 0;
};

// The road the popup's showing and hiding travel: the assembly builds it first and hands it, as the
// shell's PopupVisibilityListener, to the shell's popup, and to each part that acts on the popup
// showing, which connects to it. Thread-safe.
class PopupVisibilityRoad final : public PopupVisibilityListener, public ListenerRoad<PopupVisibilityListener> {
public:
    void popupWillShow(const PopupShowing& showing) override {
        deliver([showing](PopupVisibilityListener& listener) { listener.popupWillShow(showing); });
    }
    void popupDidHide() override {
        deliver([](PopupVisibilityListener& listener) { listener.popupDidHide(); });
    }
};

// A listener made of functions, for a part that guards its own lifetime in them; a function not
// given is a moment the part does not act on.
class PopupVisibilityCallbacks final : public PopupVisibilityListener {
public:
    PopupVisibilityCallbacks(std::function<void(const PopupShowing&)> willShow, std::function<void()> didHide = {})
        : willShow_(std::move(willShow)), didHide_(std::move(didHide)) {}

    void popupWillShow(const PopupShowing& showing) override {
        if (willShow_) willShow_(showing);
    }
    void popupDidHide() override {
        if (didHide_) didHide_();
    }

private:
    std::function<void(const PopupShowing&)> willShow_;
    std::function<void()> didHide_;
};

} // namespace velmora
