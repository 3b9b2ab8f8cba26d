#pragma once

#include "app/shell/paste/PasteKeystrokePoster.hpp"

#include <memory>

namespace velmora {

class X11Display;

// The paste keystroke on X11, sent with the XTEST extension on a connection of
// its own: modifiers pressed, then V; V released, then the modifiers.
class X11PasteKeystrokePoster final : public PasteKeystrokePoster {
public:
    // None when the display cannot be opened.
    static std::unique_ptr<X11PasteKeystrokePoster> open(const char* displayName = nullptr);
    ~X11PasteKeystrokePoster() override;

    // Whether the display offers XTEST.
    bool hasXTest() const { return hasXTest_; }
    bool post(const PasteKeyEvent& event) override;

private:
    explicit X11PasteKeystrokePoster(std::unique_ptr<X11Display> display);
    void releaseHeldModifiersExcept(const unsigned char* wanted, int count);

    std::unique_ptr<X11Display> display_;
    bool hasXTest_ = false;
};

} // namespace velmora
