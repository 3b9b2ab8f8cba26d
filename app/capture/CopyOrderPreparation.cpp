#include "app/capture/CopyOrderPreparation.hpp"

#include "app/capture/CaptureThreatAudit.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Signposts.hpp"

namespace velmora {

namespace {

// Opens the next preparation's way when this one ends, however it ends
// (returned, failed, or its coroutine destroyed).
class TailRelease {
public:
    explicit TailRelease(std::shared_ptr<detail::JoinState<void>> state) : state_(std::move(state)) {}
    ~TailRelease() { state_->complete(nullptr); }
    TailRelease(const TailRelease&) = delete;
    TailRelease& operator=(const TailRelease&) = delete;

private:
    std::shared_ptr<detail::JoinState<void>> state_;
};

} // namespace

CopyOrderPreparation::CopyOrderPreparation(Preparation preparation, Validation validation, SecurityAuditSink* audit,
                                           std::function<Date()> now)
    : preparation_(std::move(preparation)), validation_(std::move(validation)), audit_(audit), now_(std::move(now)) {}

Task<CapturePreparation> CopyOrderPreparation::prepareInCopyOrder(ClipboardData data, CaptureScreening screening) {
    // Taking the previous tail and installing ours happens before the first
    // suspension, so the chain's order is the order of the calls.
    auto previous = std::move(tail_);
    auto done = std::make_shared<detail::JoinState<void>>();
    tail_ = JoinHandle<void>(done);
    TailRelease release(done);

    if (previous) {
        try {
            co_await *previous;
        } catch (...) {
            // The tail only ever completes without an error (TailRelease), so an earlier preparation's
            // own failure never arrives here: what does is a fault of the wait itself.
            logger_.error("Waiting for the earlier capture preparation failed ({}); this one goes on after it",
                          {pub(currentExceptionTypeName())});
        }
    }
    auto preparation = preparation_;
    // The record moves on into the prepared capture, which the validator then reads.
    Task<CapturePreparation> preparing = preparation(std::move(data), screening);
    auto result = co_await std::move(preparing);
    if (const auto* prepared = std::get_if<PreparedCapture>(&result)) {
        Task<void> validating = validate(*prepared);
        co_await std::move(validating);
    }
    co_return std::move(result);
}

Task<void> CopyOrderPreparation::validate(const PreparedCapture& prepared) {
    const ClipboardData& data = prepared.data;
    const Signposts::ScopedInterval signpost(Signposts::capture(), "capture.validate");
    if (!validation_) co_return;
    auto validation = validation_;
    const bool passed = co_await validation(data);
    if (passed) co_return;
    logger_.error("Clipboard content flagged by validator — capturing with audit annotation");
    if (!audit_) co_return;
    std::string types;
    for (auto type : data.contentTypes.members()) types += (types.empty() ? "" : ",") + std::string(rawValue(type));
    const Date detected = now_ ? now_() : Date::now();
    audit_->logSecurityEvent(
        captureThreatEvent("clipboard_content_validation_flag", SecurityAuditEvent::Severity::warning,
                           {{"reason", "validateClipboardContent returned false"},
                            {"contentLength", std::to_string(prepared.textCharacterCount)},
                            {"contentTypes", types}},
                           detected));
}

} // namespace velmora
