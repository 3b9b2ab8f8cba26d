#pragma once

#include "app/popup/root/PopupHostLifetime.hpp"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

// The book-keeping of the popup's hosted content: which lifetime object is
// current and which glass tint amount it was built with. Main thread only.
class PopupHosting {
public:
    // The amount the content is given: 0.5 for none or a value that is not a
    // finite number, else the amount clamped to 0 ... 1.
    static double injectedGlassAmount(std::optional<double> amount);

    // Whether content built for the hosted amount is stale for `amount`
    // (both none, or both the same number, is not stale). False before the
    // first build: there is nothing to refresh.
    bool isStale(std::optional<double> amount) const;
    // Retires the current content's lifetime object and starts a new one for
    // content built with `amount` (kept as given, none included).
    std::shared_ptr<PopupHostLifetime> beginBuild(std::optional<double> amount);

    const std::shared_ptr<PopupHostLifetime>& lifetime() const { return lifetime_; }
    const std::optional<double>& hostedGlassAmount() const { return hostedAmount_; }
    bool hasBuilt() const { return lifetime_ != nullptr; }

private:
    std::shared_ptr<PopupHostLifetime> lifetime_;
    std::optional<double> hostedAmount_;
};

} // namespace velmora
