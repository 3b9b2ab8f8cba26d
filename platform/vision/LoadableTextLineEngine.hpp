#pragma once

#include "platform/runtime/Mutex.hpp"
#include "platform/vision/TextLineEngine.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velmora {

// A text line engine that lives in a library of its own, loaded with the
// first image it is asked to read: starting the app then loads neither the
// engine nor the image libraries it brings (see ProgramLibrary).
class LoadableTextLineEngine final : public TextLineEngine {
public:
    // `factory` names the library's function (C linkage) that makes the engine.
    LoadableTextLineEngine(std::filesystem::path library, std::string factory);
    // Tesseract's engine, in libvelmora_tesseract.so beside the program.
    static std::shared_ptr<LoadableTextLineEngine> tesseract();

    TextLineOutcome recognizeLines(const Bytes& image, const CancelCheck& cancelled) override;

private:
    // The engine, loaded on first use; null with `failure` set when it cannot be.
    TextLineEngine* engine(std::string& failure);

    std::filesystem::path library_;
    std::string factory_;
    Mutex mutex_;
    std::unique_ptr<TextLineEngine> engine_ GUARDED_BY(mutex_);
    std::optional<std::string> loadFailure_ GUARDED_BY(mutex_);
};

} // namespace velmora
