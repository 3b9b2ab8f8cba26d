#pragma once

#include "app/account/EmergencyKitRenderer.hpp"
#include "app/account/SetupCodeLink.hpp"
#include "app/account_kit_pdf/KitPDFSupport.hpp"
#include "platform/foundation/Bytes.hpp"
#include "support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace velmora::testing {

inline const std::string kitRecoveryHex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// The Emergency Kit PDF the app writes for `email`, with its Secret Key and, when asked, the
// setup code and its add-account link.
inline Bytes kitPDF(const std::string& email, const std::optional<std::string>& secretKey, bool withSetupLink) {
    EmergencyKitSpec spec;
    spec.recoveryKeyHex = kitRecoveryHex;
    spec.email = email;
    spec.generatedAt = Date::fromTimeIntervalSince1970(1'772'712'000);
    spec.hasMasterPassword = secretKey.has_value();
    spec.secretKey = secretKey;
    EmergencyKitRenderer::SetupLinkMaker links;
    if (withSetupLink) links = [](std::string_view e, std::string_view k) { return SetupCodeLink::make(e, k); };
    return *EmergencyKitRenderer::pdfData(spec, links, "help@velmora.test");
}

// A well-formed PDF of something else: one page of ordinary text.
inline Bytes otherDocumentPDF() {
    return EmergencyKitRenderer::assemblePDF(
        "BT /F1 14 Tf 72 700 Td (Quarterly report: sales rose in the third quarter.) Tj ET", std::nullopt);
}

// The kit as another PDF program would save it: content and objects compressed, so that no
// credential is left readable in the file's bytes. None without the qpdf tool.
inline std::optional<Bytes> compressedCopy(const Bytes& pdf, const TemporaryFolder& folder) {
    if (!toolInstalled("qpdf")) return std::nullopt;
    writeBytes(folder / "plain.pdf", pdf);
    if (run("qpdf --compress-streams=y --object-streams=generate " + shellQuoted(folder / "plain.pdf") + " " +
            shellQuoted(folder / "packed.pdf") + " 2>/dev/null") != 0) {
        return std::nullopt;
    }
    const std::string packed = readText(folder / "packed.pdf");
    return Bytes(packed.begin(), packed.end());
}

// A PDF of `count` empty pages, each page object written out, with a correct cross-reference table.
inline Bytes manyPagesPDF(int count) {
    std::string file = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    const auto object = [&](const std::string& body) {
        offsets.push_back(file.size());
        file += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < count; ++i) kids += std::to_string(3 + i) + " 0 R ";
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
    for (int i = 0; i < count; ++i) object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    const std::size_t xref = file.size();
    file += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (const std::size_t offset : offsets) {
        std::snprintf(entry, sizeof(entry), "%010zu 00000 n \n", offset);
        file += entry;
    }
    file += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return Bytes(file.begin(), file.end());
}

// The kit cut off after its header and first objects, its content stream gone.
inline Bytes damagedPDF(const Bytes& kit) { return Bytes(kit.begin(), kit.begin() + 160); }

// A program in `folder` that stands in for the reading helper: a shell script.
inline std::filesystem::path stubHelper(const TemporaryFolder& folder, const std::string& name,
                                        const std::string& script) {
    const std::filesystem::path path = folder / name;
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

} // namespace velmora::testing
