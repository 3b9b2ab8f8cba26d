#pragma once

#include <optional>
#include <string>
#include <variant>

namespace velmora {

// Why a writing request was refused or a generation ended without text.
// Two failures are equal when they are the same case with equal payloads.
struct OnDeviceAIWritingFailure {
    struct ModelUnavailable {
        std::string reason;
        std::optional<std::string> actionHint;
        bool operator==(const ModelUnavailable&) const = default;
    };
    struct UnsupportedLanguage {
        std::string languageName;
        bool operator==(const UnsupportedLanguage&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    enum class Simple {
        disabledBySettingOrPolicy,
        ineligibleDevice,
        secretDetected,
        nonTextContent,
        unreadableContent,
        tooLong,
        guardrailOrRefusal,
        cancelled,
    };
    using Case = std::variant<ModelUnavailable, UnsupportedLanguage, Failed, Simple>;

    Case value;

    static OnDeviceAIWritingFailure modelUnavailable(std::string reason, std::optional<std::string> hint = std::nullopt) {
        return {ModelUnavailable{std::move(reason), std::move(hint)}};
    }
    static OnDeviceAIWritingFailure unsupportedLanguage(std::string name) { return {UnsupportedLanguage{std::move(name)}}; }
    static OnDeviceAIWritingFailure failed(std::string message) { return {Failed{std::move(message)}}; }
    static OnDeviceAIWritingFailure simple(Simple which) { return {which}; }

    bool is(Simple which) const {
        const auto* simple = std::get_if<Simple>(&value);
        return simple != nullptr && *simple == which;
    }

    // The sentence the popup shows for the failure.
    std::string userMessage() const;

    bool operator==(const OnDeviceAIWritingFailure&) const = default;
};

} // namespace velmora
