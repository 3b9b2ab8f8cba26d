#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace velmora::testing {

// Found by fuzzing: one JSON array nested 50,000 deep (tests/data). Copying or
// comparing such a value recurses once per level and overflows the stack, so
// every reader of outside JSON must refuse it before building anything.
inline const std::string& nestedTooDeepJSON() {
    static const std::string text = [] {
        const std::filesystem::path path = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/data/nested-50000-deep.json";
        std::ifstream file(path, std::ios::binary);
        if (!file) throw std::runtime_error("missing fixture " + path.string());
        std::string read((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        while (!read.empty() && (read.back() == '\n' || read.back() == '\r')) read.pop_back();
        return read;
    }();
    return text;
}

// `record`, a JSON object, with one more member holding the deep value: a
// record a reader would otherwise accept, ignoring the member it does not know.
inline std::string withNestedTooDeepMember(std::string record) {
    const std::size_t close = record.rfind('}');
    if (close == std::string::npos) throw std::invalid_argument("not an object");
    record.insert(close, std::string(record[close - 1] == '{' ? "" : ",") + "\"fuzz\":" + nestedTooDeepJSON());
    return record;
}

} // namespace velmora::testing
