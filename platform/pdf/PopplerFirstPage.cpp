#include "platform/pdf/PDFFirstPage.hpp"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <typeinfo>

#include <cxxabi.h>

namespace {

// poppler keeps process-wide state (fonts, error callback); one document at a time.
std::mutex& popplerMutex() {
    static std::mutex mutex;
    return mutex;
}

void ignorePopplerMessage(const std::string&, void*) {}

// The mangled type of the exception being handled: enough to tell a poppler failure from running out of memory.
const char* currentExceptionName() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type != nullptr ? type->name() : "unknown";
}

} // namespace

extern "C" int velmora_render_pdf_first_page(const unsigned char* data, int size, int pixelWidth, int pixelHeight,
                                             VelmoraPDFPage* page) {
    if (data == nullptr || size < 1 || pixelWidth < 1 || pixelHeight < 1 || page == nullptr) return 0;
    try {
        std::lock_guard lock(popplerMutex());
        poppler::set_debug_error_function(ignorePopplerMessage, nullptr);
        std::unique_ptr<poppler::document> document(
            poppler::document::load_from_raw_data(reinterpret_cast<const char*>(data), size));
        if (!document || document->is_locked() || document->pages() < 1) return 0;
        std::unique_ptr<poppler::page> first(document->create_page(0));
        if (!first) return 0;
        const poppler::rectf rect = first->page_rect();
        const double side = std::max(rect.width(), rect.height());
        if (!(side > 0)) return 0;
        // Points are 1/72 inch: this resolution makes the longer side fill the box.
        const double dpi = 72.0 * std::min(pixelWidth, pixelHeight) / side;
        poppler::page_renderer renderer;
        renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
        renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
        renderer.set_image_format(poppler::image::format_argb32);
        const poppler::image rendered = renderer.render_page(first.get(), dpi, dpi);
        if (!rendered.is_valid() || rendered.format() != poppler::image::format_argb32) return 0;
        const auto bytes = static_cast<std::size_t>(rendered.bytes_per_row()) * static_cast<std::size_t>(rendered.height());
        auto* pixels = static_cast<unsigned char*>(std::malloc(bytes));
        if (pixels == nullptr) return 0;
        std::memcpy(pixels, rendered.const_data(), bytes);
        *page = VelmoraPDFPage{rendered.width(), rendered.height(), rendered.bytes_per_row(), pixels};
        return 1;
    } catch (...) {
        // A call from C: nothing may leave it. This library does not link the logger; the line goes
        // where the logger's own lines go.
        std::fprintf(stderr, "[error] com.velmora.app(PopplerFirstPage) The first page of a PDF was not rendered (%s); "
                             "it gets no thumbnail\n",
                     currentExceptionName());
        return 0;
    }
}

extern "C" void velmora_free_pdf_page(VelmoraPDFPage* page) {
    if (page == nullptr) return;
    std::free(page->pixels);
    page->pixels = nullptr;
}
