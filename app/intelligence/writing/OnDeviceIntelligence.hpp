#pragma once

#include "platform/runtime/Task.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class Executor;
class UserDefaults;

// One-shot summaries of a clip for automation, written by the local model
// server (see LocalModelServer). Keeps no state between calls.
//
// Secrets never leave the process: every secret the scanner finds in the text
// is masked before the text is sent, text past the scanner's bound is not sent,
// and a text that is a secret as a whole is not summarised at all.
class OnDeviceIntelligence {
public:
    // `worker` runs the blocking transfer; both must outlive every summary.
    OnDeviceIntelligence(UserDefaults& defaults, Executor& worker);

    static constexpr std::string_view promptLead =
        "Summarize the following clipboard content in one or two concise sentences. "
        "Return only the summary, with no preamble or commentary.\n\n";

    // One or two sentences about the clip text; none for an empty text, a text
    // that is a secret as a whole, no model server, or any failure (logged).
    // Never throws.
    Task<std::optional<std::string>> summarize(std::string text) const;

    // Why no summary can be written right now; none when a model server is set.
    std::optional<std::string> unavailableReason() const;

    // The text as it may leave the process: bounded to what the secret scanner
    // reads, every secret masked; none when nothing but secrets and white space
    // would be left.
    static std::optional<std::string> screenedForModel(std::string_view text);

private:
    UserDefaults* defaults_;
    Executor* worker_;
};

} // namespace velmora
