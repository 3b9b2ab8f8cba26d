/*
 * Turns a failure into the one sentence shown to the user: cases with a payload supply their own
 * text or a part of it, the others have fixed sentences.
 */
#include "app/intelligence/writing/OnDeviceAIWritingFailure.hpp"

namespace velmora {

std::string OnDeviceAIWritingFailure::userMessage() const {
    if (const auto* unavailable = std::get_if<ModelUnavailable>(&value)) return unavailable->reason;
    if (const auto* language = std::get_if<UnsupportedLanguage>(&value)) {
        return "The writing model doesn't support " + language->languageName + " yet.";
    }
    if (const auto* failed = std::get_if<Failed>(&value)) return failed->message;
    // The three payload cases have returned above, so the variant holds a Simple here. A new
    // payload case needs its own branch before this line, or std::get throws.
    switch (std::get<Simple>(value)) {
    case Simple::disabledBySettingOrPolicy: return "AI writing actions are turned off.";
    case Simple::ineligibleDevice: return "This computer doesn't support the writing model.";
    case Simple::secretDetected: return "This clip is treated as a secret and can't be sent to the AI model.";
    case Simple::nonTextContent: return "AI actions work only on text clips.";
    case Simple::unreadableContent: return "Couldn't read one or more selected clips.";
    case Simple::tooLong: return "This text is too long to do in one go.";
    case Simple::guardrailOrRefusal: return "This text couldn't be written with AI.";
    case Simple::cancelled: return "Stopped.";
    }
    return {};
}

} // namespace velmora
