#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora {

// Every text the writing actions send to the writing model, and the three
// strings one action needs: the instructions (the session's system text), the
// prompt (the request carrying the clip text) and the prefix (the prompt's
// opening line).
//
// The texts are written against prompt injection: clip text travels inside
// wrapper tags, is declared untrusted data, and is escaped so that it cannot
// close or open a wrapper tag itself. Pure: no state, same inputs, same strings.
namespace OnDeviceAIPromptCatalog {

enum class Tone { rewrite, professional, friendly, concise };

// Every tone in declaration order.
const std::vector<Tone>& allTones();
// "rewrite", "professional", "friendly", "concise".
std::string_view rawValue(Tone tone);
// The tone whose raw value is `raw` exactly; none for any other text.
std::optional<Tone> toneFromRawValue(std::string_view raw);
// "Professional", "Friendly", "Concise"; `rewrite` has no title.
std::optional<std::string_view> title(Tone tone);

// One writing action. Two actions are equal when they are the same case and,
// for a rewrite, the same tone.
struct ActionKind {
    struct Rewrite {
        Tone tone = Tone::rewrite;
        bool operator==(const Rewrite&) const = default;
    };
    struct CleanUpFormatting {
        bool operator==(const CleanUpFormatting&) const = default;
    };
    struct Merge {
        bool operator==(const Merge&) const = default;
    };

    std::variant<Rewrite, CleanUpFormatting, Merge> value;

    static ActionKind rewrite(Tone tone) { return {Rewrite{tone}}; }
    static ActionKind cleanUpFormatting() { return {CleanUpFormatting{}}; }
    static ActionKind merge() { return {Merge{}}; }

    bool operator==(const ActionKind&) const = default;
};

// The wrapper tag names, in the order they are escaped.
inline constexpr std::string_view clipboardTextTag = "clipboard_text";
inline constexpr std::string_view clipTag = "clip";

// `detectedLanguageName` is the language's English name ("German"), or none
// when the language is not known.
std::string instructions(const ActionKind& action, const std::optional<std::string>& detectedLanguageName);
std::string promptPrefix(const ActionKind& action, const std::optional<std::string>& detectedLanguageName);
// A rewrite or a clean-up uses only the first input; a merge uses every input,
// numbered from 1 in the order given.
std::string prompt(const ActionKind& action, const std::vector<std::string>& inputs,
                   const std::optional<std::string>& detectedLanguageName);

// Escapes the wrapper tags in a clip text, tag by tag ("clipboard_text" then
// "clip"), each step ignoring letter case and writing the tag in lower case:
// "</tag>" becomes "&lt;/tag&gt;", then a remaining "</tag" becomes "&lt;/tag",
// then "<tag" becomes "&lt;tag". Nothing else is escaped.
std::string sanitizeTagContent(std::string_view text);

} // namespace OnDeviceAIPromptCatalog

} // namespace velmora
