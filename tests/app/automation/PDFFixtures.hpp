#pragma once

#include "platform/foundation/Bytes.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

// Hand-written PDFs for the screening tests: a catalog, a page tree, a font
// and the pages, with a correct cross-reference table unless asked otherwise.
struct PDFPage {
    std::string text{}; // drawn in Helvetica; empty: a page with nothing on it
    bool drawsImageInForm = false;
    std::optional<std::string> linkTarget = std::nullopt;
};

struct PDFShape {
    std::vector<PDFPage> pages{};
    std::optional<std::string> title = std::nullopt;
    // Extra indirect objects, numbered after the others, and what the first page's resources add.
    std::vector<std::string> extraObjects = {};
    std::string extraPageResources{};
    bool breakCrossReferences = false;
    // The page tree claims this many pages instead of the real count.
    std::optional<long long> claimedPageCount = std::nullopt;
    // The first page listed this many times more in the page tree.
    int repeatFirstPage = 0;
};

inline Bytes buildPDF(const PDFShape& shape) {
    std::vector<std::string> objects;
    // 1 catalog, 2 pages, 3 font, 4 info, 5 image, 6 form drawing it; pages from 7 (page, content).
    const int firstPage = 7;
    const int pageObjects = static_cast<int>(shape.pages.size()) * 2;
    const int firstExtra = firstPage + pageObjects;
    std::string kids;
    for (std::size_t i = 0; i < shape.pages.size(); ++i)
        kids += std::to_string(firstPage + 2 * static_cast<int>(i)) + " 0 R ";
    for (int i = 0; i < shape.repeatFirstPage; ++i) kids += std::to_string(firstPage) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    const auto realCount = static_cast<long long>(shape.pages.size()) + shape.repeatFirstPage;
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " +
                      std::to_string(shape.claimedPageCount.value_or(realCount)) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    objects.push_back("<< /Title (" + shape.title.value_or("Notes") + ") /Producer (tests) >>");
    objects.push_back(
        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Length 1 >>\nstream\n\x80\nendstream");
    const std::string formContent = "q 10 0 0 10 0 0 cm /Im1 Do Q";
    objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << /XObject << /Im1 5 0 R >> >> "
                      "/Length " +
                      std::to_string(formContent.size()) + " >>\nstream\n" + formContent + "\nendstream");
    for (std::size_t i = 0; i < shape.pages.size(); ++i) {
        const auto& page = shape.pages[i];
        std::string content;
        if (!page.text.empty()) {
            // Lines of at most 40 characters, so the whole text stays on the page.
            content += "BT /F1 10 Tf 12 TL 20 380 Td";
            for (std::size_t at = 0; at < page.text.size(); at += 40)
                content += " (" + page.text.substr(at, 40) + ") Tj T*";
            content += " ET\n";
        }
        if (page.drawsImageInForm) content += "q /Fm1 Do Q\n";
        std::string resources = "/Font << /F1 3 0 R >>";
        if (page.drawsImageInForm) resources += " /XObject << /Fm1 6 0 R >>";
        if (i == 0) resources += " " + shape.extraPageResources;
        std::string annotations;
        if (page.linkTarget) {
            annotations = " /Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /A << /S /URI /URI (" +
                          *page.linkTarget + ") >> >>]";
        }
        const int contentNumber = firstPage + 2 * static_cast<int>(i) + 1;
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << " + resources +
                          " >> /Contents " + std::to_string(contentNumber) + " 0 R" + annotations + " >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    for (const auto& extra : shape.extraObjects) objects.push_back(extra);
    (void)firstExtra;

    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const auto offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof(line), "%010zu 00000 n \n", shape.breakCrossReferences ? offset + 7 : offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" +
           std::to_string(shape.breakCrossReferences ? xref + 3 : xref) + "\n%%EOF\n";
    return Bytes(out.begin(), out.end());
}

inline std::vector<PDFPage> blankPages(int count) { return std::vector<PDFPage>(static_cast<std::size_t>(count)); }

} // namespace velmora::testing
