/*
 * A history read that throws becomes an empty optional here: readPopupClipPayload starts the read
 * and hands its task to popupClipPayloadOutcome, which awaits it and turns whatever is thrown into
 * a log line and none.
 */
#include "app/popup/PopupClipPayload.hpp"

#include "app/popup/PopupHistory.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"

namespace velmora {

// Both parameters are taken by value, so the coroutine owns them for as long as it is suspended.
Task<std::optional<ClipboardData>> popupClipPayloadOutcome(Task<ClipboardData> reading, std::string purpose) {
    try {
        ClipboardData data = co_await std::move(reading);
        co_return std::optional<ClipboardData>(std::move(data));
    } catch (...) {
        static const Logger logger("PopupClipPayload");
        logger.notice("A clip's payload could not be read for {} ({}); its view shows none",
                      {LogValue::makePublic(purpose), LogValue::makePublic(currentExceptionTypeName())});
    }
    co_return std::nullopt;
}

Task<std::optional<ClipboardData>> readPopupClipPayload(PopupClipList& clips, std::string id, std::string purpose) {
    auto reading = clips.retrieveClipboardData(std::move(id));
    auto outcome = popupClipPayloadOutcome(std::move(reading), std::move(purpose));
    co_return co_await std::move(outcome);
}

} // namespace velmora
