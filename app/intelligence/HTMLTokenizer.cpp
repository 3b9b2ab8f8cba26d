#include "app/intelligence/HTMLTokenizer.hpp"

namespace velmora::HTMLTokenizer {

// Placeholder until the tokenizer lands.
std::vector<HTMLToken> tokenize(std::string_view) { return {}; }
std::string decodeHTMLEntities(std::string_view text) { return std::string(text); }

} // namespace velmora::HTMLTokenizer
