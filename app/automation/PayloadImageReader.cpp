/*
 * Hands a PDF to the helper process and turns its answer into a PDFReading, and asks the codec for
 * an image's pixel size. In readPDF a failure at any step ends in an unreadable reading, so
 * callers have one result to handle and no error path.
 */
#include "app/automation/PayloadImageReader.hpp"

#include "app/automation/PDFScreeningWire.hpp"
#include "app/model/preview/ImageCodec.hpp"
#include "platform/foundation/HelperProcess.hpp"
#include "platform/foundation/Logger.hpp"

#include <cstddef>
#include <string>

namespace velmora {

namespace {

const Logger& payloadReaderLogger() {
    static const Logger logger("PayloadImageReader");
    return logger;
}

// The longest answer a screening can give: its letter, the page count and each page's PNG
// after its length.
constexpr std::size_t answerBound =
    1 + 4 + PDFReading::maxPagesToRecognise * (4 + PDFScreeningWire::maxPageBytes);

} // namespace

PDFReading PayloadImageReader::readPDF(const std::filesystem::path& helper, const Bytes& pdf,
                                       const std::function<bool()>& abandoned) {
    // An empty function is allowed and means the read cannot be abandoned; calling it unchecked
    // would throw std::bad_function_call.
    if (abandoned && abandoned()) return PDFReading::unreadable();
    if (pdf.size() > PDFScreeningWire::maxInputBytes) return PDFReading::unreadable();
    HelperProcess child;
    if (!child.start(helper)) {
        payloadReaderLogger().error("The PDF screening helper could not be started");
        return PDFReading::unreadable();
    }
    std::string answer;
    const bool exchanged = child.exchange(pdf, answer, answerBound, abandoned);
    // finish is called whether or not the exchange succeeded, and is told when it failed. Both
    // results must be good: even a complete answer is discarded if finish reports false.
    const bool cleanExit = child.finish(!exchanged);
    if (!exchanged || !cleanExit) {
        // An abandoned read is expected to fail here, so it is not logged.
        if (!(abandoned && abandoned()))
            payloadReaderLogger().notice("A PDF could not be screened within the helper's limits");
        return PDFReading::unreadable();
    }
    auto reading = PDFScreeningWire::decode(answer);
    if (!reading) return PDFReading::unreadable();
    return std::move(*reading);
}

std::optional<std::pair<int, int>> PayloadImageReader::pixelSize(const ImageCodec* codec, const Bytes& image) {
    if (codec == nullptr) return std::nullopt;
    const auto size = codec->pixelSize(image);
    if (!size) return std::nullopt;
    return std::pair{size->width, size->height};
}

} // namespace velmora
