#pragma once

#include "platform/foundation/FlatJSONReader.hpp"

#include <cstdint>
#include <forward_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// A quick reader for the one shape most stored records have: a single JSON
// object whose values are null, booleans, numbers, strings or arrays of
// strings. It reads what a general JSON parser would read, value for value;
// anything outside that shape (a nested object, an array of other values, a
// key given twice, an integer too long to be sure of, text that is not valid
// UTF-8, any syntax error) makes `parse` return none, and the caller reads
// the text with the general parser instead, which also reports the errors.
//
// Keys and strings are views: of the text itself where they hold no escape,
// else of text the object decoded and keeps. The object reads from the text
// it was parsed from, which must outlive it.
class FlatJSONObject {
public:
    using Value = FlatJSONValue;

    static std::optional<FlatJSONObject> parse(std::string_view text);
    // Moved, never copied: a copy's views would be of the original's strings.
    FlatJSONObject(FlatJSONObject&&) = default;
    FlatJSONObject& operator=(FlatJSONObject&&) = default;
    // A text about to go would leave the object's views dangling.
    static std::optional<FlatJSONObject> parse(std::string&& text) = delete;

    // The value of `key`; none when the object lacks it.
    const Value* find(std::string_view key) const;

private:
    FlatJSONObject() = default;

    std::vector<std::pair<std::string_view, Value>> members_;
    // The keys and strings that held escapes, decoded; a list, so that a
    // view of one stays put as more are added.
    std::forward_list<std::string> decoded_;
};

} // namespace velmora
