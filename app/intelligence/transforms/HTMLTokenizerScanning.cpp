#include "app/intelligence/transforms/HTMLTokenizerScanning.hpp"

#include <unicode/uchar.h>

namespace velmora::HTMLScanning {

bool isNameCodePoint(char32_t c) {
    if (c < 0x80) {
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    }
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

TagCloseFinder::TagCloseFinder(std::string_view text)
    : text_(text), lastClose_(text.rfind('>')), budget_(4 * text.size() + 4096) {}

std::optional<std::size_t> TagCloseFinder::find(std::size_t from) {
    // No ">" at or after the start: no walk can end well.
    if (lastClose_ == std::string_view::npos || from > lastClose_) return std::nullopt;
    if (!table_.empty()) {
        const auto at = table_[from];
        if (at == noClose) return std::nullopt;
        return static_cast<std::size_t>(at);
    }
    return walk(from);
}

std::optional<std::size_t> TagCloseFinder::walk(std::size_t from) {
    char quote = 0;
    std::size_t i = from;
    const std::size_t end = text_.size();
    for (; i < end; ++i) {
        const char c = text_[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    const std::size_t read = i - from + 1;
    if (read >= budget_ && text_.size() < noClose) {
        budget_ = 0;
        buildTable();
    } else {
        budget_ -= std::min(read, budget_);
    }
    if (i >= end) return std::nullopt;
    return i;
}

// table_[p] answers a walk that starts at p with no quote open. Inside a quote
// the walk only waits for the matching quote, so a quote at p sends the answer
// to the position after the next quote of its kind.
void TagCloseFinder::buildTable() {
    const std::size_t n = text_.size();
    table_.assign(n + 1, noClose);
    std::size_t nextDouble = std::string_view::npos;
    std::size_t nextSingle = std::string_view::npos;
    for (std::size_t p = n; p-- > 0;) {
        const char c = text_[p];
        std::uint32_t answer = table_[p + 1];
        if (c == '>') {
            answer = static_cast<std::uint32_t>(p);
        } else if (c == '"') {
            answer = nextDouble == std::string_view::npos ? noClose : table_[nextDouble + 1];
        } else if (c == '\'') {
            answer = nextSingle == std::string_view::npos ? noClose : table_[nextSingle + 1];
        }
        table_[p] = answer;
        if (c == '"') nextDouble = p;
        if (c == '\'') nextSingle = p;
    }
}

} // namespace velmora::HTMLScanning
