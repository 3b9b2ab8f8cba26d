/*
 * Screens a PDF for secrets by parsing the same bytes twice, with poppler for text and rendering
 * and with qpdf for page dictionaries and annotations, the page index tying the two together.
 * Control enters at read, which tests the information entries, then each page's text and
 * annotations, and returns at the first secret. The same loop marks pages whose text is missing or
 * sparse. Once it has passed them all, the marked pages are rendered, packed into PNGs by
 * encodePNG and handed over for recognition. A failure or an exceeded limit in read ends as
 * unreadable rather than as a partial answer.
 */
#include "app/automation/pdf/PDFDocumentScreening.hpp"

#include "app/automation/PayloadImageReader.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

namespace {

using Reading = PDFReading;

std::string utf8Of(const poppler::ustring& text) {
    const auto bytes = text.to_utf8();
    return std::string(bytes.begin(), bytes.end());
}

// Counts UTF-8 characters by their lead bytes, leaving out ASCII white space and the no-break
// space. For example "a é" is the bytes 61 20 C3 A9 and counts 2: the space is skipped and A9
// continues C3.
std::size_t nonSpaceCharacters(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80) continue; // a continuation byte of a character counted already
        if (byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f' || byte == '\v') continue;
        // The no-break space is C2 A0. Skipping its lead byte here is enough, since the test for
        // continuation bytes drops the A0 on the next turn.
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) continue;
        ++count;
    }
    return count;
}

// A missing key reads as a null object in qpdf, so it fails the string test and gives nothing.
// Text strings are converted to UTF-8, because a PDF may store them in another encoding.
std::optional<std::string> stringValue(QPDFObjectHandle object) {
    if (!object.isString()) return std::nullopt;
    return object.getUTF8Value();
}

// The texts of a page's annotations, in order: widget value, contents, link target.
std::vector<std::string> annotationTexts(QPDFObjectHandle page) {
    std::vector<std::string> texts;
    auto annotations = page.getKey("/Annots");
    if (!annotations.isArray()) return texts;
    for (auto& annotation : annotations.aitems()) {
        if (!annotation.isDictionary()) continue;
        if (auto value = stringValue(annotation.getKey("/V"))) texts.push_back(std::move(*value));
        if (auto contents = stringValue(annotation.getKey("/Contents"))) texts.push_back(std::move(*contents));
        auto action = annotation.getKey("/A");
        if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/URI")) {
            auto target = action.getKey("/URI");
            if (target.isString()) texts.push_back(target.getStringValue());
        }
    }
    return texts;
}

// Records the object and tells whether it was there before. Direct objects have no number of their
// own and would all look like the same one, so they are never reported as seen; callers need a
// bound of their own against endless input.
bool alreadySeen(std::set<QPDFObjGen>& seen, QPDFObjectHandle object) {
    const auto id = object.getObjGen();
    if (!id.isIndirect()) return false;
    return !seen.insert(id).second;
}

// The page and its "Parent" ancestors; none for a cycle or a chain longer than the bound.
std::optional<std::vector<QPDFObjectHandle>> pageTreeChain(QPDFObjectHandle page) {
    std::vector<QPDFObjectHandle> chain;
    std::set<QPDFObjGen> seen;
    auto current = page;
    for (;;) {
        if (alreadySeen(seen, current)) return std::nullopt;
        if (chain.size() == static_cast<std::size_t>(PayloadImageReader::maxPageTreeChain)) return std::nullopt;
        chain.push_back(current);
        auto parent = current.getKey("/Parent");
        if (!parent.isDictionary()) return chain;
        current = parent;
    }
}

// Whether the page paints a raster image, through its resources, its
// ancestors' resources and the forms they draw.
bool drawsImage(QPDFObjectHandle page, const std::function<bool()>& abandoned) {
    // Goes by what the resource dictionaries list, not by the page's drawing commands, so a listed
    // image counts even if nothing draws it. The stack starts with the page and its ancestors and
    // grows with each form found.
    if (!page.isDictionary()) return false;
    auto stack = pageTreeChain(page);
    // When the search cannot be finished the answer is true, here and at the limits below, so that
    // a page with little text is marked for recognition rather than passed over.
    if (!stack) return true;
    std::set<QPDFObjGen> visited;
    int entries = 0;
    while (!stack->empty()) {
        auto dictionary = stack->back();
        stack->pop_back();
        if (abandoned && abandoned()) return true;
        auto resources = dictionary.getKey("/Resources");
        if (!resources.isDictionary()) continue;
        auto objects = resources.getKey("/XObject");
        if (!objects.isDictionary()) continue;
        for (auto& [name, value] : objects.ditems()) {
            // The count runs across all dictionaries visited for this page and includes entries
            // skipped below, so it bounds the whole walk and not just one dictionary.
            if (++entries > PayloadImageReader::maxXObjectEntries) return true;
            if (!value.isStream()) continue;
            auto streamDictionary = value.getDict();
            // A form can list itself or one of its callers among its resources; without this check
            // such a loop would be walked until the entry limit.
            if (alreadySeen(visited, value)) continue;
            auto subtype = streamDictionary.getKey("/Subtype");
            if (!subtype.isName()) continue;
            if (subtype.getName() == "/Image") return true;
            // A form's stream dictionary carries its own resources under the same key as a page,
            // so the loop can treat both alike.
            if (subtype.getName() == "/Form") stack->push_back(streamDictionary);
        }
    }
    return false;
}

std::optional<Bytes> renderedPNG(const poppler::page& page, double width, double height) {
    if (page.orientation() == poppler::page::landscape || page.orientation() == poppler::page::seascape) {
        std::swap(width, height);
    }
    // A PDF point is 1/72 inch, so 72 dpi gives one pixel per point. At a scale of 2, a page of
    // 612 by 792 points is rendered at 144 dpi, about 1224 by 1584 pixels. The longer side decides
    // the scale, which keeps both sides within maxRenderedSide.
    const double scale =
        std::min(PayloadImageReader::maxRenderedSide / std::max(width, height), PayloadImageReader::maxRenderScale);
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    // The copying loop below relies on this format's four bytes per pixel.
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image image = renderer.render_page(&page, 72.0 * scale, 72.0 * scale);
    if (!image.is_valid() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    const int w = image.width();
    const int h = image.height();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    const char* data = image.const_data();
    for (int y = 0; y < h; ++y) {
        // Rows are found through the image's own row length, which may include padding beyond w *
        // 4 bytes.
        const char* row = data + static_cast<std::ptrdiff_t>(y) * image.bytes_per_row();
        for (int x = 0; x < w; ++x) {
            std::uint32_t pixel = 0;
            // The pixel is copied out because a char pointer need not be aligned for a 32-bit
            // read. As an integer it holds alpha, red, green and blue from the top byte down, so
            // 0xFF336699 gives 33, 66, 99 and the alpha is dropped.
            std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
            auto* out = rgb.data() +
                        (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
            out[0] = static_cast<std::uint8_t>((pixel >> 16) & 0xFF);
            out[1] = static_cast<std::uint8_t>((pixel >> 8) & 0xFF);
            out[2] = static_cast<std::uint8_t>(pixel & 0xFF);
        }
    }
    return PDFDocumentScreening::encodePNG(rgb.data(), w, h);
}

void appendBigEndian(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

// Writes length, type, payload and checksum. The length counts the payload alone, while the
// checksum covers type and payload, hence the remembered start of the type.
void appendChunk(Bytes& out, const char type[4], const Bytes& payload) {
    appendBigEndian(out, static_cast<std::uint32_t>(payload.size()));
    const std::size_t typeStart = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), payload.begin(), payload.end());
    const auto crc = ::crc32(0L, out.data() + typeStart, static_cast<uInt>(out.size() - typeStart));
    appendBigEndian(out, static_cast<std::uint32_t>(crc));
}

// Swallows poppler's messages about damaged input, which would otherwise go to the error output.
void silencePoppler(const std::string&, void*) {}

} // namespace

// Expects width * height * 3 bytes with no padding between rows. Returns empty bytes when
// compression fails, which read turns into an unreadable answer.
Bytes PDFDocumentScreening::encodePNG(const std::uint8_t* rgb, int width, int height) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    appendBigEndian(header, static_cast<std::uint32_t>(width));
    appendBigEndian(header, static_cast<std::uint32_t>(height));
    // Eight bits per channel, colour type 2 (RGB without alpha), then the standard compression and
    // filter methods and no interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    appendChunk(png, "IHDR", header);
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    Bytes raw;
    raw.reserve((stride + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // PNG wants a filter byte before each row; 0 means the row is stored unfiltered. A 2 by 2
        // image has a stride of 6 and so gives 2 * (6 + 1) = 14 raw bytes.
        raw.push_back(0);
        raw.insert(raw.end(), rgb + static_cast<std::size_t>(y) * stride,
                   rgb + static_cast<std::size_t>(y + 1) * stride);
    }
    // Room for the worst case is reserved first; compress2 then replaces packedSize with the
    // length really written, and the buffer is cut to it.
    uLongf packedSize = ::compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    if (::compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return {};
    packed.resize(packedSize);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    return png;
}

PDFReading PDFDocumentScreening::read(const Bytes& pdf, const SecretTest& holdsSecret,
                                      const std::function<bool()>& abandoned) {
    const auto isAbandoned = [&] { return abandoned && abandoned(); };
    if (isAbandoned()) return Reading::unreadable();
    // Poppler takes the length as an int, so a larger size would not survive the cast below. Both
    // parsers read from the caller's buffer without copying it, so it must stay unchanged until
    // this method returns.
    if (pdf.empty() || pdf.size() > static_cast<std::size_t>(INT32_MAX)) return Reading::unreadable();
    poppler::set_debug_error_function(silencePoppler, nullptr);
    try {
        std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
            reinterpret_cast<const char*>(pdf.data()), static_cast<int>(pdf.size())));
        // A locked document needs a password before its content can be read.
        if (!document || document->is_locked()) return Reading::unreadable();
        const int pageCount = document->pages();
        if (pageCount < 0 || pageCount > PayloadImageReader::maxPages) return Reading::unreadable();

        QPDF structure;
        structure.setSuppressWarnings(true);
        structure.setAttemptRecovery(true);
        structure.processMemoryFile("clip.pdf", reinterpret_cast<const char*>(pdf.data()), pdf.size());
        std::vector<QPDFPageObjectHelper> pageObjects = QPDFPageDocumentHelper(structure).getAllPages();
        // A document without pages, or whose pages the two readers count differently, hides
        // something one of them would not see: it cannot be vouched for.
        if (pageCount == 0 || pageObjects.size() != static_cast<std::size_t>(pageCount)) return Reading::unreadable();

        for (const auto& key : document->info_keys()) {
            if (holdsSecret(utf8Of(document->info_key(key)))) return Reading::secret();
        }

        std::vector<int> marked;
        // Declared after the document and therefore destroyed before it, as poppler's pages refer
        // back to their document.
        std::vector<std::unique_ptr<poppler::page>> pages;
        for (int index = 0; index < pageCount; ++index) {
            if (isAbandoned()) return Reading::unreadable();
            std::unique_ptr<poppler::page> page(document->create_page(index));
            if (!page || static_cast<std::size_t>(index) >= pageObjects.size()) return Reading::unreadable();
            const auto pageDictionary = pageObjects[static_cast<std::size_t>(index)].getObjectHandle();
            const std::string text = utf8Of(page->text());
            if (holdsSecret(text)) return Reading::secret();
            for (const auto& annotation : annotationTexts(pageDictionary)) {
                if (holdsSecret(annotation)) return Reading::secret();
            }
            const auto characters = nonSpaceCharacters(text);
            // A page without text is marked without searching for images, and one above the limit
            // is not searched either. Only from 1 up to and including maxTextForImageSearch
            // characters does drawsImage decide.
            if (characters == 0 || (characters <= static_cast<std::size_t>(PayloadImageReader::maxTextForImageSearch) &&
                                    drawsImage(pageDictionary, abandoned))) {
                marked.push_back(index);
            }
            // Each page is kept, marked or not, so that positions in this list equal page indexes
            // when the marked ones are looked up.
            pages.push_back(std::move(page));
        }
        // Checked after all text was tested, so a secret found there still wins, and before any
        // costly rendering.
        if (marked.size() > static_cast<std::size_t>(PDFReading::maxPagesToRecognise))
            return Reading::unreadable();

        std::vector<Bytes> images;
        for (const int index : marked) {
            if (isAbandoned()) return Reading::unreadable();
            const auto& page = *pages[static_cast<std::size_t>(index)];
            const auto box = page.page_rect(poppler::media_box);
            // A page too small on either side is left out without failing the document, so there
            // can be fewer images than marked pages.
            if (box.width() < PayloadImageReader::minRenderedSide ||
                box.height() < PayloadImageReader::minRenderedSide) {
                continue;
            }
            auto png = renderedPNG(page, box.width(), box.height());
            if (!png || png->empty()) return Reading::unreadable();
            images.push_back(std::move(*png));
        }
        return Reading::recognise(std::move(images));
    } catch (...) {
        // The edge of the helper over an outside file: whatever the two readers throw (a damaged
        // structure, or a crafted length that runs out of memory) means the document is not vouched for.
        Logger("PDFDocumentScreening").notice("A PDF could not be read ({}); it is screened as unreadable",
                                              {pub(currentExceptionTypeName())});
        return Reading::unreadable();
    }
}

} // namespace velmora
