/*
 * Writes a short summary of a clip with one blocking request to the local model server. The text
 * is trimmed, screened and built into a request body before the coroutine moves to the worker, so
 * only the masked form is sent. Every way of not getting a summary ends in an empty optional, and
 * exceptions from the transfer or from reading the answer are logged and go no further.
 */
#include "app/intelligence/writing/OnDeviceIntelligence.hpp"

#include "app/intelligence/writing/LocalModelServer.hpp"
#include "app/security/secrets/SecretRedactor.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/LoopbackHTTPClient.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <unicode/uchar.h>

namespace velmora {

namespace {

const Logger& intelligenceLogger() {
    static const Logger logger("OnDeviceIntelligence");
    return logger;
}

// Whether anything but masks, white space and punctuation is left.
bool intelligenceHasSubstance(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto c = static_cast<UChar32>(Text::nextCodePoint(text, offset));
        if (u_isalnum(c)) return true;
    }
    return false;
}

} // namespace

OnDeviceIntelligence::OnDeviceIntelligence(UserDefaults& defaults, Executor& worker)
    : defaults_(&defaults), worker_(&worker) {}

// Masks within the scanner's bound first and judges what is left afterwards. The check for letters
// and digits applies only when masking changed something: a clip of "?!" without a secret passes,
// while one reduced to masks and punctuation gives none.
std::optional<std::string> OnDeviceIntelligence::screenedForModel(std::string_view text) {
    const std::string_view bounded = SecretScanner::boundedInput(text);
    std::string masked = SecretRedactor::redactedPreview(bounded);
    if (masked != bounded && !intelligenceHasSubstance(masked)) return std::nullopt;
    masked = Text::trimmingSpacesAndNewlines(masked);
    if (masked.empty()) return std::nullopt;
    return masked;
}

std::optional<std::string> OnDeviceIntelligence::unavailableReason() const {
    if (LocalModelServer::configuredEndpoint(*defaults_)) return std::nullopt;
    return std::string("On-device intelligence is currently unavailable.");
}

Task<std::optional<std::string>> OnDeviceIntelligence::summarize(std::string text) const {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    if (trimmed.empty()) co_return std::nullopt;
    const auto endpoint = LocalModelServer::configuredEndpoint(*defaults_);
    if (!endpoint) co_return std::nullopt;
    // Must come before the request is built: the body takes the screened text, not the trimmed
    // one.
    const auto screened = screenedForModel(trimmed);
    if (!screened) co_return std::nullopt;

    LoopbackHTTPRequest request;
    request.body = LocalModelServer::chatRequestBody(LocalModelServer::modelName(*defaults_), std::nullopt,
                                                     std::string(promptLead) + *screened, false, std::nullopt);
    request.accept = "application/json";

    // From here on the coroutine runs on the worker, since the transfer blocks its thread until
    // the answer is complete.
    co_await resumeOn(*worker_);
    std::string answer;
    try {
        // The token is a fresh one that no caller holds, so a summary cannot be cancelled from
        // outside once it has started.
        const long status = LoopbackHTTPClient::post(
            *endpoint, request, [&answer](std::string_view bytes) { answer.append(bytes); }, CancellationToken());
        // Checked before parsing, because the body of an error answer is not a completion.
        if (status < 200 || status > 299) {
            intelligenceLogger().error("On-device summarize failed: {}", {pub("HTTP status " + std::to_string(status))});
            co_return std::nullopt;
        }
        std::string summary = Text::trimmingSpacesAndNewlines(LocalModelServer::completionContent(answer));
        if (summary.empty()) co_return std::nullopt;
        co_return summary;
    } catch (const LoopbackHTTPError& error) {
        intelligenceLogger().error("On-device summarize failed: {}", {pub(error.what())});
    } catch (...) {
        intelligenceLogger().error("On-device summarize failed: {}", {pub(currentExceptionTypeName())});
    }
    co_return std::nullopt;
}

} // namespace velmora
