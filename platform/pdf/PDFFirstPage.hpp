#pragma once

// The first page of a PDF document rendered to pixels, by the PDF library of
// this program (libvelmora_poppler.so), which is loaded with the first PDF to
// render. Plain C types: the two sides share nothing else.
extern "C" {

struct VelmoraPDFPage {
    int width;
    int height;
    int bytesPerRow;
    // 32-bit ARGB, row after row; owned by the library until velmora_free_pdf_page.
    unsigned char* pixels;
};

// Renders the first page of the document in `data` (`size` bytes) so that its
// longer side fills the shorter of `pixelWidth` and `pixelHeight`. Returns 1
// with `page` filled, or 0 (a locked, empty or unreadable document). Safe to
// call from several threads: documents are read one at a time.
using VelmoraRenderPDFFirstPage = int (*)(const unsigned char* data, int size, int pixelWidth, int pixelHeight,
                                          VelmoraPDFPage* page);
// Frees the pixels of a page rendered above.
using VelmoraFreePDFPage = void (*)(VelmoraPDFPage* page);
}
