/*
 * Reads a PDF held in memory with two libraries, Poppler for the text and qpdf for the link
 * addresses, and joins their results by page index. The limits of EmergencyKitPagesWire apply
 * throughout: too many bytes, pages or too much text end the whole read, while surplus or
 * over-long links are only dropped. An exception from either library also gives no result, never
 * part of the pages.
 */
#include "app/account/pdf/EmergencyKitPDFPages.hpp"

#include "app/account/EmergencyKitPagesWire.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <climits>
#include <memory>
#include <string>

namespace velmora {

namespace {

using Page = EmergencyKitPDFReader::Page;

// Takes the place of Poppler's own error printing, for the whole process.
void silencePoppler(const std::string&, void*) {}

// The converted bytes carry no terminating zero, so the string is built from the range.
std::string utf8Of(const poppler::ustring& text) {
    const auto bytes = text.to_utf8();
    return std::string(bytes.begin(), bytes.end());
}

// The URL of each link annotation whose action opens one, in the page's order.
std::vector<std::string> linkURLs(QPDFObjectHandle page) {
    std::vector<std::string> links;
    auto annotations = page.getKey("/Annots");
    // A page without annotations has a null object here, which is not an array either.
    if (!annotations.isArray()) return links;
    for (auto& annotation : annotations.aitems()) {
        // The count is taken before read drops over-long links, so those use up places as well.
        if (links.size() == EmergencyKitPagesWire::maxLinksPerPage) break;
        if (!annotation.isDictionary() || !annotation.getKey("/Subtype").isNameAndEquals("/Link")) continue;
        auto action = annotation.getKey("/A");
        // A link that jumps inside the document has another action type and is skipped.
        if (!action.isDictionary() || !action.getKey("/S").isNameAndEquals("/URI")) continue;
        auto target = action.getKey("/URI");
        if (target.isString()) links.push_back(target.getStringValue());
    }
    return links;
}

} // namespace

std::optional<std::vector<Page>> EmergencyKitPDFPages::read(const Bytes& pdf) {
    if (pdf.empty() || pdf.size() > EmergencyKitPagesWire::maxInputBytes) return std::nullopt;
    poppler::set_debug_error_function(silencePoppler, nullptr);
    try {
        // Poppler and qpdf both work on the caller's bytes without copying them, so `pdf` must
        // stay unchanged until both readers are gone.
        std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
            reinterpret_cast<const char*>(pdf.data()), static_cast<int>(pdf.size())));
        if (!document || document->is_locked()) return std::nullopt;
        const int pageCount = document->pages();
        if (pageCount <= 0 || static_cast<std::size_t>(pageCount) > EmergencyKitPagesWire::maxPages) {
            return std::nullopt;
        }

        QPDF structure;
        structure.setSuppressWarnings(true);
        // Lets qpdf try to rebuild a damaged cross-reference table instead of giving up at once.
        structure.setAttemptRecovery(true);
        structure.processMemoryFile("kit.pdf", reinterpret_cast<const char*>(pdf.data()), pdf.size());
        const std::vector<QPDFPageObjectHelper> pageObjects = QPDFPageDocumentHelper(structure).getAllPages();

        std::vector<Page> pages;
        for (int index = 0; index < pageCount; ++index) {
            Page page;
            std::unique_ptr<poppler::page> text(document->create_page(index));
            if (text) {
                std::string extracted = utf8Of(text->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout));
                // A page whose text runs past what the helper may send is no kit page.
                if (extracted.size() > EmergencyKitPagesWire::maxTextBytes) return std::nullopt;
                // A page without text keeps the default of page.text and still gets its place in
                // the result.
                if (!extracted.empty()) page.text = std::move(extracted);
            }
            // Poppler's count drives the loop, and qpdf may find fewer pages. With 3 against 2,
            // the third page keeps its text and has no links.
            if (static_cast<std::size_t>(index) < pageObjects.size()) {
                page.links = linkURLs(pageObjects[static_cast<std::size_t>(index)].getObjectHandle());
                std::erase_if(page.links,
                              [](const std::string& link) { return link.size() > EmergencyKitPagesWire::maxLinkBytes; });
            }
            pages.push_back(std::move(page));
        }
        return pages;
    } catch (...) {
        // Whatever the two readers throw over an outside file (a damaged structure, a crafted
        // length that runs out of memory) means it is not read as a PDF.
        Logger("EmergencyKitPDFPages").notice("A kit file could not be read as a PDF ({})",
                                              {pub(currentExceptionTypeName())});
        return std::nullopt;
    }
}

} // namespace velmora
