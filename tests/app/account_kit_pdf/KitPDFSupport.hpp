#pragma once

#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"
#include "platform/foundation/Bytes.hpp"
#include "support/TemporaryFolder.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::testing {

inline bool toolInstalled(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string shellQuoted(const std::filesystem::path& path) {
    std::string text = "'";
    for (const char c : path.string()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Runs a shell command line built from quoted paths; its exit status.
inline int run(const std::string& command) { return std::system(command.c_str()); }

inline std::string asText(const Bytes& data) { return std::string(data.begin(), data.end()); }

// A Secret Key of `email` made from a fixed byte pattern, so every run writes the same kit.
inline std::string fixedSecretKey(const std::string& email, std::uint8_t seed = 7) {
    return AccountSecretKey::generate(email, [seed](std::size_t n) {
        Bytes bytes(n);
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((seed + 37 * i) % 248);
        return bytes;
    });
}

// Reads a PDF the way a PDF library would for the kit import: page text from pdftotext, link
// actions from qpdf's JSON view of the objects.
class ToolKitReader : public EmergencyKitPDFReader {
public:
    explicit ToolKitReader(const TemporaryFolder& folder) : folder_(folder) {}

    std::optional<std::vector<Page>> pages(const Bytes& data) const override {
        const std::filesystem::path pdf = folder_ / "read.pdf";
        const std::filesystem::path text = folder_ / "read.txt";
        const std::filesystem::path json = folder_ / "read.json";
        writeBytes(pdf, data);
        if (run("pdftotext -q " + shellQuoted(pdf) + " " + shellQuoted(text)) != 0) return std::nullopt;
        if (run("qpdf --json=2 --json-key=qpdf " + shellQuoted(pdf) + " > " + shellQuoted(json) + " 2>/dev/null") !=
            0) {
            return std::nullopt;
        }
        Page page;
        page.text = readText(text);
        const std::string objects = readText(json);
        static const std::regex uri("\"/URI\": \"u:([^\"]*)\"");
        for (auto it = std::sregex_iterator(objects.begin(), objects.end(), uri); it != std::sregex_iterator(); ++it) {
            page.links.push_back((*it)[1].str());
        }
        return std::vector<Page>{page};
    }

private:
    const TemporaryFolder& folder_;
};

} // namespace velmora::testing
