#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace velmora {

// A coarse sort of a text, made with keyword and pattern tests only. Two
// categories are equal when they are the same case with equal payloads.
struct SmartCategory {
    enum class TextType { plain, article, list, checklist };
    enum class LinkType { webpage, social, video, developer };
    enum class CommandKind { other, git, docker, npm };
    enum class ContactKind { email, phone };

    // Nothing more specific applies.
    struct Text {
        TextType type{TextType::plain};
        bool operator==(const Text&) const = default;
    };
    // The code detector accepts the text.
    struct Code {
        std::string language{};
        bool operator==(const Code&) const = default;
    };
    // The whole text is a URL with a scheme.
    struct Link {
        LinkType type{LinkType::webpage};
        bool operator==(const Link&) const = default;
    };
    // The text is a JSON document.
    struct StructuredData {
        bool operator==(const StructuredData&) const = default;
    };
    // The text is a shell command.
    struct Command {
        CommandKind kind{CommandKind::other};
        bool operator==(const Command&) const = default;
    };
    // The text holds an e-mail address or a phone number.
    struct Contact {
        ContactKind kind{ContactKind::email};
        bool operator==(const Contact&) const = default;
    };
    // The text is a colour value.
    struct Color {
        bool operator==(const Color&) const = default;
    };

    using Case = std::variant<Text, Code, Link, StructuredData, Command, Contact, Color>;

    Case value{Text{}};

    bool operator==(const SmartCategory&) const = default;
};

// Sorts a text into a SmartCategory: the categorizer's last resort. Holds no
// state; deterministic; any thread.
class ClipboardAI {
public:
    // The first test that holds: code, a link, a colour, a JSON document, a
    // shell command, an e-mail address, a phone number; otherwise text of a kind.
    static SmartCategory categorizeContent(std::string_view text);
    // For tests: the colour, e-mail and telephone patterns, whether what a pattern's
    // matches hold lies in a text (it is searched only where it does) and whether the
    // pattern itself finds a match.
    static std::size_t _test_patternCount();
    static bool _test_patternAdmits(std::size_t index, std::string_view text);
    static bool _test_patternFinds(std::size_t index, std::string_view text);

private:
    static std::string detectProgrammingLanguage(std::string_view text);
    static SmartCategory::LinkType categorizeLinkType(const std::string& lowercasedHost);
    static SmartCategory::TextType categorizeTextType(std::string_view text);
};

} // namespace velmora
