#pragma once

#include "platform/runtime/Mutex.hpp"
#include "platform/vision/TextLineEngine.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace tesseract {
class TessBaseAPI;
}

namespace velmora {

// Text lines through Tesseract (its English model from the system's data
// folder). Images are decoded with Leptonica: the header is read first and a
// raster with more than `maxPixels` pixels is refused before it is decoded
// (Tesseract lays transparent pictures on white itself). The engine is started
// on the first call and kept for the next ones; calls run one at a time.
class TesseractTextEngine final : public TextLineEngine {
public:
    struct Options {
        std::uint64_t maxPixels = 40'000'000;
        std::string language = "eng";
        // Reads each image on the calling thread only. Tesseract's OpenMP
        // regions otherwise start a team of threads that spin between lines
        // (twice the wall time and five times the processor time on a
        // screenshot). The limit holds for the whole process once an engine
        // with it has started; only Tesseract uses OpenMP here.
        bool singleThreaded = true;
    };

    TesseractTextEngine();
    explicit TesseractTextEngine(Options options);
    ~TesseractTextEngine() override;
    TesseractTextEngine(const TesseractTextEngine&) = delete;
    TesseractTextEngine& operator=(const TesseractTextEngine&) = delete;

    TextLineOutcome recognizeLines(const Bytes& image, const CancelCheck& cancelled) override;

private:
    bool startEngine(std::string& failure) REQUIRES(mutex_);

    Options options_;
    Mutex mutex_;
    std::unique_ptr<tesseract::TessBaseAPI> api_ GUARDED_BY(mutex_);
    bool started_ GUARDED_BY(mutex_) = false;
};

} // namespace velmora
