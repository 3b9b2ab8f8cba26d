/*
 * Reads the text lines of an encoded image with Leptonica and Tesseract. An image passes a header
 * check, a size limit and decoding before the lock is taken; the one Tesseract instance, started
 * by the first image that gets that far, then works on a single page at a time. Its lines are
 * turned into boxes in fractions of the page, with text and confidence, and the page is cleared
 * while the language data stays loaded. Cancellation is checked before, during and after
 * recognition.
 */
#include "platform/vision/TesseractTextEngine.hpp"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <algorithm>
#include <memory>

namespace velmora {

namespace {

// pixDestroy wants the address of the pointer because it also sets it to null; here that is only
// the local copy.
struct PixDeleter {
    void operator()(PIX* pix) const {
        if (pix != nullptr) pixDestroy(&pix);
    }
};
using PixHandle = std::unique_ptr<PIX, PixDeleter>;

struct TextDeleter {
    // Tesseract allocates its result text with new[], so it takes delete[] and not free.
    void operator()(char* text) const { delete[] text; }
};

// Tesseract asks this between words; a set flag stops the page.
bool tesseractCancelCheck(void* data, int) {
    // The data is the address recognizeLines put in cancel_this. An empty check means the page
    // cannot be cancelled.
    const auto* check = static_cast<const TextLineEngine::CancelCheck*>(data);
    return *check && (*check)();
}

double unitInterval(double value) { return std::clamp(value, 0.0, 1.0); }

// The line's text without the line break Tesseract ends it with.
std::string lineWithoutBreak(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// True for an empty text as well, so a line that held nothing but its line break counts as blank.
bool onlyWhiteSpace(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Makes every OpenMP parallel region in the process run on one thread. Only
// Tesseract uses OpenMP here; its runtime is loaded with it.
void limitOpenMPToOneThread() {
    using SetMaxActiveLevels = void (*)(int);
    static const bool done = [] {
        // Looked up by name, so nothing here links to OpenMP, and a process without its runtime
        // simply skips the call. The static makes this happen once, and the setting is not undone
        // for later engines.
        if (auto* set = reinterpret_cast<SetMaxActiveLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) set(0);
        return true;
    }();
    (void)done;
}

} // namespace

TesseractTextEngine::TesseractTextEngine() : TesseractTextEngine(Options{}) {}

TesseractTextEngine::TesseractTextEngine(Options options) : options_(std::move(options)) {}

TesseractTextEngine::~TesseractTextEngine() {
    MutexLock lock(mutex_);
    // Null when no image ever got as far as starting the engine.
    if (api_) api_->End();
}

// The caller holds mutex_. After a failure nothing is stored, so the next image tries to start the
// engine again.
bool TesseractTextEngine::startEngine(std::string& failure) {
    if (started_) return true;
    if (options_.singleThreaded) limitOpenMPToOneThread();
    // Leptonica reports every undecodable buffer on stderr; the outcome says it instead.
    setMsgSeverity(L_SEVERITY_NONE);
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // No data path: Tesseract looks in TESSDATA_PREFIX, else in the folder it was built with.
    if (api->Init(nullptr, options_.language.c_str(), tesseract::OEM_DEFAULT) != 0) {
        failure = "Tesseract could not load its \"" + options_.language + "\" data";
        return false;
    }
    api->SetPageSegMode(tesseract::PSM_AUTO);
    // Stored only after Init succeeded, so a set api_ is one that can recognize.
    api_ = std::move(api);
    started_ = true;
    return true;
}

TextLineOutcome TesseractTextEngine::recognizeLines(const Bytes& image, const CancelCheck& cancelled) {
    TextLineOutcome outcome;
    const auto fail = [&outcome](TextLineFailure failure, std::string message) {
        // Lines gathered so far are dropped, so a failed outcome never carries part of a page.
        outcome.lines.clear();
        outcome.failure = failure;
        outcome.message = std::move(message);
        return outcome;
    };
    if (image.empty()) return fail(TextLineFailure::notAnImage, "no image data");

    l_int32 format = 0, width = 0, height = 0, bitsPerSample = 0, samplesPerPixel = 0, colormapped = 0;
    // Only the header is read here, so the pixel limit below can turn an image away before memory
    // for its decoded pixels is taken.
    if (pixReadHeaderMem(image.data(), image.size(), &format, &width, &height, &bitsPerSample, &samplesPerPixel,
                         &colormapped) != 0 ||
        width <= 0 || height <= 0) {
        return fail(TextLineFailure::notAnImage, "the data is no image Leptonica can read");
    }
    // Widened before multiplying: 100000 by 100000 is 10000000000, too much for 32 bits.
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pixels > options_.maxPixels) {
        return fail(TextLineFailure::imageTooLarge, "the image has " + std::to_string(pixels) + " pixels, more than " +
                                                        std::to_string(options_.maxPixels));
    }
    PixHandle pix(pixReadMem(image.data(), image.size()));
    if (!pix) return fail(TextLineFailure::notAnImage, "Leptonica could not decode the image");
    if (cancelled && cancelled()) return fail(TextLineFailure::cancelled, "cancelled before reading");

    // Taken after decoding, so several threads can decode at once and queue only for the engine.
    // It is held until the return, because the results read below belong to the shared api_.
    MutexLock lock(mutex_);
    std::string failure;
    if (!startEngine(failure)) return fail(TextLineFailure::engineFailed, failure);
    api_->SetImage(pix.get());
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &tesseractCancelCheck;
    // The field is a plain void pointer, hence the cast; tesseractCancelCheck reads it back as
    // const. The check outlives its use, as Recognize returns before this method does.
    monitor.cancel_this = const_cast<CancelCheck*>(&cancelled);
    const int status = api_->Recognize(&monitor);
    // Asked before the status is looked at, so a page stopped by the caller is reported as
    // cancelled whatever Recognize returned.
    if (cancelled && cancelled()) {
        api_->Clear();
        return fail(TextLineFailure::cancelled, "cancelled while reading");
    }
    if (status != 0) {
        api_->Clear();
        return fail(TextLineFailure::engineFailed, "Tesseract could not read the image");
    }

    const double w = width, h = height;
    std::unique_ptr<tesseract::ResultIterator> lines(api_->GetIterator());
    if (lines) {
        do {
            // In a do-while loop continue jumps to the condition, so Next still moves on to the
            // following line.
            if (lines->Empty(tesseract::RIL_TEXTLINE)) continue;
            TextLineObservation line;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (lines->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) {
                // Tesseract counts pixels from the top left, while this box has its origin at the
                // bottom left. On a page of 1000 by 500, left 100, top 50, right 300 and bottom
                // 100 become x 0.1, y 1 - 0.2 = 0.8, width 0.2 and height 0.1.
                line.boundingBox = {unitInterval(left / w), unitInterval(1.0 - bottom / h),
                                    unitInterval((right - left) / w), unitInterval((bottom - top) / h)};
            }
            std::unique_ptr<char[], TextDeleter> text(lines->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (text) {
                std::string string = lineWithoutBreak(text.get());
                if (!onlyWhiteSpace(string)) {
                    // Tesseract gives a percentage: 87 becomes 0.87.
                    const float confidence = std::clamp(lines->Confidence(tesseract::RIL_TEXTLINE) / 100.0f, 0.0f, 1.0f);
                    line.topCandidate = TextLineCandidate{std::move(string), confidence};
                }
            }
            // A line with blank or no text is still reported, with its box but without a
            // candidate.
            outcome.lines.push_back(std::move(line));
        } while (lines->Next(tesseract::RIL_TEXTLINE));
    }
    // Comes after the last line was copied out, since the iterator reads results that this frees.
    api_->Clear();
    return outcome;
}

} // namespace velmora

// The module's entry: the app loads this library with its first image to read
// and makes its engine here (see LoadableTextLineEngine).
extern "C" velmora::TextLineEngine* velmora_make_tesseract_text_engine() { return new velmora::TesseractTextEngine(); }
