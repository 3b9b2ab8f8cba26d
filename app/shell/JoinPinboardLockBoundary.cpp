#include "app/shell/JoinPinboardLockBoundary.hpp"

#include "app/crypto/LockBoundarySource.hpp"
#include "platform/runtime/Executor.hpp"

namespace velmora {

JoinPinboardLockBoundary::JoinPinboardLockBoundary(Executor& main, LockBoundarySource* source, Window& window)
    : main_(main), window_(window) {
    if (source == nullptr) return;
    std::weak_ptr<bool> alive = alive_;
    observation_ = source->observe([this, alive](LockBoundaryEvent event) {
        const Reaction reaction = reactionTo(event);
        main_.post([this, alive, reaction] {
            if (!alive.lock()) return;
            if (reaction == Reaction::hide) {
                handleSecurityBoundary();
            } else {
                restoreAfterSecurityBoundary();
            }
        });
    });
}

JoinPinboardLockBoundary::~JoinPinboardLockBoundary() {
    observation_ = ObservationToken();
    alive_.reset();
}

JoinPinboardLockBoundary::Reaction JoinPinboardLockBoundary::reactionTo(LockBoundaryEvent event) {
    // Every event that ends a boundary brings the window back. A desktop tells
    // of an unlock, or of the screensaver or the session coming back, without
    // activating the application, which would otherwise be the only way back
    // for a window nobody can see.
    return isLockBoundary(event) ? Reaction::hide : Reaction::restore;
}

void JoinPinboardLockBoundary::handleSecurityBoundary() {
    if (!window_.isVisible()) return;
    window_.orderOut();
    hiddenBySecurityBoundary_ = true;
    logger_.info(hiddenMessage);
}

void JoinPinboardLockBoundary::restoreAfterSecurityBoundary() {
    if (!hiddenBySecurityBoundary_ || window_.isVisible()) return;
    hiddenBySecurityBoundary_ = false;
    window_.makeKeyAndOrderFront();
    logger_.info(restoredMessage);
}

} // namespace velmora
