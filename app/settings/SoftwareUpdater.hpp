#pragma once

#include "platform/foundation/ObservationToken.hpp"

#include <functional>

namespace velmora {

// An application-update framework, as far as the General pane's Updates section uses one. This
// desktop's packages are updated by the system's package manager, so no build carries an updater:
// the pane is given none and shows no Updates section.
class SoftwareUpdater {
public:
    virtual ~SoftwareUpdater() = default;

    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool value) = 0;
    // Later changes of either setting, with the new value.
    [[nodiscard]] virtual ObservationToken observeAutomaticallyChecks(std::function<void(bool)> changed) = 0;
    [[nodiscard]] virtual ObservationToken observeAutomaticallyDownloads(std::function<void(bool)> changed) = 0;
    // A check the user started; the framework shows its own progress and result.
    virtual void checkForUpdates() = 0;
};

} // namespace velmora
