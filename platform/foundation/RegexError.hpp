#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

// A pattern that does not compile, or a match that could not finish.
class RegexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A match that used up its time limit. Never read as "no match": the answer is unknown.
class RegexTimeout : public RegexError {
public:
    RegexTimeout() : RegexError("The pattern took too long to match.") {}
};

} // namespace velmora
