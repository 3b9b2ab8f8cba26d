#pragma once

#include "app/shell/paste/PasteKeystrokePoster.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class X11Display;

// The paste keystroke on X11, sent with the XTEST extension on a connection of
// its own: modifiers pressed, then V; V released, then the modifiers.
//
// Most sessions never paste through it, so the connection is opened by the
// first keystroke, not by the launch; a keystroke that found the display
// unreachable leaves the next one to try again.
class X11PasteKeystrokePoster final : public PasteKeystrokePoster {
public:
    // Opens a connection to the display or throws std::runtime_error, as X11Display does.
    using Opener = std::function<std::unique_ptr<X11Display>()>;

    // On `displayName` (nullptr: $DISPLAY), opened when first needed.
    static std::unique_ptr<X11PasteKeystrokePoster> forDisplay(const char* displayName = nullptr);
    explicit X11PasteKeystrokePoster(Opener opener);
    ~X11PasteKeystrokePoster() override;

    // Whether the display offers XTEST; false when it cannot be opened.
    bool hasXTest();
    bool post(const PasteKeyEvent& event) override;

private:
    // The open connection, opened now if it is not yet; nullptr when it cannot be.
    X11Display* display();
    void releaseHeldModifiersExcept(const unsigned char* wanted, int count);

    Opener opener_;
    std::unique_ptr<X11Display> display_;
    bool hasXTest_ = false;
};

} // namespace velmora
