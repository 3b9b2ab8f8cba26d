#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace velmora::bench {

// Lines of text with accented letters, to `mebibytes` MiB, made once per size.
inline const std::string& accentedLines(std::int64_t mebibytes) {
    static std::map<std::int64_t, std::string> made;
    std::string& text = made[mebibytes];
    if (!text.empty()) return text;
    const std::size_t size = static_cast<std::size_t>(mebibytes) << 20;
    const std::string line = "Ligne numéro: ça coûte très cher — Größe, naïve façade, smörgåsbord.\n";
    text.reserve(size + line.size());
    while (text.size() < size) text += line;
    return text;
}

} // namespace velmora::bench
