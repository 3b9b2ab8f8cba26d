#pragma once

#include "app/intelligence/writing/OnDeviceAIPromptCatalog.hpp"
#include "app/intelligence/writing/OnDeviceAIWritingFailure.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

// One clip a writing draft was made from: the exact text sent to the model.
struct AIWritingSourceSnapshot {
    std::string itemID;
    std::string content;
    // The clip's checksum when taken; empty when the clip was not loaded.
    std::string checksum;
    bool operator==(const AIWritingSourceSnapshot&) const = default;
};

// What a new-snippet edit carries while the on-device model writes its text.
struct AIWritingDraftState {
    struct Rewrite {
        OnDeviceAIPromptCatalog::Tone tone = OnDeviceAIPromptCatalog::Tone::rewrite;
        bool operator==(const Rewrite&) const = default;
    };
    struct CleanUpFormatting {
        bool operator==(const CleanUpFormatting&) const = default;
    };
    struct Merge {
        bool operator==(const Merge&) const = default;
    };
    using Mode = std::variant<Rewrite, CleanUpFormatting, Merge>;

    struct Failed {
        OnDeviceAIWritingFailure failure;
        bool operator==(const Failed&) const = default;
    };
    struct Streaming {
        bool operator==(const Streaming&) const = default;
    };
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    struct Stopped {
        bool operator==(const Stopped&) const = default;
    };
    using Phase = std::variant<Failed, Streaming, Ready, Stopped>;

    Mode mode = Rewrite{};
    Phase phase = Streaming{};
    std::vector<AIWritingSourceSnapshot> sourceSnapshots;
    std::optional<std::string> fallbackOriginalText;
    std::optional<std::string> sourceChangedReason;
    // Earlier draft texts, most recent last.
    std::vector<std::string> draftUndoStack;
    bool fellBackToManualDraft = false;

    bool isStreaming() const { return std::holds_alternative<Streaming>(phase); }
    bool operator==(const AIWritingDraftState&) const = default;
};

} // namespace velmora
