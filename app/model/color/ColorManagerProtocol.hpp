#pragma once

#include "app/model/color/ColorInfo.hpp"
#include "app/model/color/RGBAColor.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Subscription.hpp"

#include <functional>
#include <vector>

namespace velmora {

// The colour manager as the views and view models hold it: its state, readable,
// and a way to hear of changes to it.
class ColorManagerProtocol {
public:
    virtual ~ColorManagerProtocol() = default;

    // Newest first, at most 50 after an addition.
    virtual const std::vector<ColorInfo>& colorHistory() const = 0;
    // Oldest first, at most 20 after an addition.
    virtual const std::vector<ColorInfo>& favoriteColors() const = 0;
    // The colour last set or picked in the colour panel.
    virtual RGBAColor currentColor() const = 0;
    virtual bool isColorPanelVisible() const = 0;

    // `onChange` runs on `deliverOn` after each change of any of the four values above.
    [[nodiscard]] virtual Subscription subscribe(Executor& deliverOn, std::function<void()> onChange) = 0;
};

} // namespace velmora
