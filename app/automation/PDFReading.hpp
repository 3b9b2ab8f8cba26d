#pragma once

#include "platform/foundation/Bytes.hpp"

#include <utility>
#include <vector>

namespace velmora {

// The result of reading a PDF for the payload check: the pages that need text recognition, rendered as
// PNG, or that the document is unreadable or holds a secret. The screening helper hands it over on its
// standard output (PDFScreeningWire); PayloadImageReader reads it back.
struct PDFReading {
    enum class Kind { pagesToRecognise, unreadable, secret };
    // The most pages one reading hands over for text recognition.
    static constexpr int maxPagesToRecognise = 5;

    Kind kind = Kind::unreadable;
    // One PNG per page that needs text recognition, in page order (pagesToRecognise only).
    std::vector<Bytes> pages = {};

    static PDFReading unreadable() { return {}; }
    static PDFReading secret() { return PDFReading{Kind::secret, {}}; }
    static PDFReading recognise(std::vector<Bytes> pages) {
        return PDFReading{Kind::pagesToRecognise, std::move(pages)};
    }
    bool operator==(const PDFReading&) const = default;
};

} // namespace velmora
