#pragma once

#include "app/model/VelmoraItem.hpp"

#include <random>
#include <string>
#include <vector>

namespace velmora::bench {

// Clips of text from a vocabulary of common words and 20,000 made-up words
// (mixed case, digits, some punctuation), reproducible from the seed.
// Every clip also holds one word from a rare set ("rare0" ... "rare99"), so a query
// for one of them finds about one clip in a hundred.
inline std::vector<VelmoraItem> makeClips(std::size_t count, std::size_t maxCharacters, unsigned seed = 7) {
    static const std::vector<std::string> words = {
        "the",     "meeting", "notes",   "invoice", "password", "server", "deploy",  "function", "return",
        "address", "street",  "monday",  "report",  "draft",    "budget", "account", "https://example.com/a",
        "const",   "let",     "value",   "error",   "warning",  "config", "token",   "release",  "customer",
        "order",   "shipping", "receipt", "photo",  "Quarterly", "Summary", "TODO",  "fix",      "build",
    };
    std::mt19937 random(seed);
    std::vector<std::string> vocabulary = words;
    {
        static const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_/";
        std::uniform_int_distribution<std::size_t> pickLetter(0, letters.size() - 1);
        std::uniform_int_distribution<std::size_t> pickSize(3, 10);
        for (int i = 0; i < 20000; ++i) {
            std::string word;
            for (std::size_t n = pickSize(random); n > 0; --n) word += letters[pickLetter(random)];
            vocabulary.push_back(std::move(word));
        }
    }
    std::uniform_int_distribution<std::size_t> pickWord(0, vocabulary.size() - 1);
    std::uniform_int_distribution<std::size_t> pickLength(16, maxCharacters);
    std::uniform_int_distribution<int> pickRare(0, 99);
    std::vector<VelmoraItem> items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        VelmoraItem item;
        item.id = "clip-" + std::to_string(i);
        item.checksum = "sum-" + std::to_string(i);
        item.contentTypes = {ClipboardContentType::text};
        const std::size_t length = pickLength(random);
        std::string text = "rare" + std::to_string(pickRare(random));
        while (text.size() < length) {
            text += ' ';
            text += vocabulary[pickWord(random)];
        }
        text.resize(length);
        item.content = text;
        item.preview.text = text.substr(0, 200);
        item.size = static_cast<std::int64_t>(text.size());
        item.timestamp = Date(static_cast<double>(i));
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace velmora::bench
