#pragma once

#include "app/capture/CapturePreparation.hpp"
#include "app/model/SecurityAuditSink.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

// Runs capture preparations strictly one at a time, in the order they are
// asked for, and for every prepared capture waits for the content validator.
// A preparation that fails hands its error to its own caller only; the next
// one still runs. Used on the main executor only.
class CopyOrderPreparation {
public:
    using Preparation = std::function<Task<CapturePreparation>(ClipboardData, CaptureScreening)>;
    // The security manager's content validation: false flags the content.
    using Validation = std::function<Task<bool>(const ClipboardData&)>;

    // `now` stamps the audit entry of a flagged copy.
    CopyOrderPreparation(Preparation preparation, Validation validation, SecurityAuditSink* audit,
                         std::function<Date()> now);

    Task<CapturePreparation> prepareInCopyOrder(ClipboardData data, CaptureScreening screening);

private:
    // `prepared` must outlive the returned task. A flagged copy's audit entry gives the
    // length the preparation counted: a long text is not counted again here.
    Task<void> validate(const PreparedCapture& prepared);

    Preparation preparation_;
    Validation validation_;
    SecurityAuditSink* audit_;
    std::function<Date()> now_;
    Logger logger_{"ClipboardManager"};
    // Completes when the latest preparation (and its validation) has finished.
    std::optional<JoinHandle<void>> tail_;
};

} // namespace velmora
