/*
 * Stands in for a text line engine and passes each image on to the real one, which it makes from a
 * shared library when the first image arrives. The outcome of that one attempt, an engine or a
 * failure message, is kept under a mutex and answers later calls.
 */
#include "platform/vision/LoadableTextLineEngine.hpp"

#include "platform/foundation/ProgramLibrary.hpp"

namespace velmora {

LoadableTextLineEngine::LoadableTextLineEngine(std::filesystem::path library, std::string factory)
    : library_(std::move(library)), factory_(std::move(factory)) {}

std::shared_ptr<LoadableTextLineEngine> LoadableTextLineEngine::tesseract() {
    return std::make_shared<LoadableTextLineEngine>(ProgramLibrary::programFolder() / "libvelmora_tesseract.so",
                                                    "velmora_make_tesseract_text_engine");
}

TextLineEngine* LoadableTextLineEngine::engine(std::string& failure) {
    // Held while loading too, so threads that bring the first images together wait for one load.
    MutexLock lock(mutex_);
    if (engine_) return engine_.get();
    // A failed load is not tried again by this object.
    if (loadFailure_) {
        failure = *loadFailure_;
        return nullptr;
    }
    using Factory = TextLineEngine* (*)();
    std::string reason;
    void* factory = ProgramLibrary::function(library_, factory_, reason);
    // The factory hands over ownership of a new engine.
    if (factory != nullptr) engine_.reset(reinterpret_cast<Factory>(factory)());
    if (!engine_) {
        loadFailure_ = "the text recognition library is not available: " + (reason.empty() ? "it made no engine" : reason);
        failure = *loadFailure_;
        return nullptr;
    }
    return engine_.get();
}

TextLineOutcome LoadableTextLineEngine::recognizeLines(const Bytes& image, const CancelCheck& cancelled) {
    std::string failure;
    TextLineEngine* loaded = engine(failure);
    if (loaded == nullptr) {
        TextLineOutcome outcome;
        outcome.failure = TextLineFailure::engineFailed;
        outcome.message = failure;
        return outcome;
    }
    // Runs without this object's mutex, so the engine must do its own locking. The pointer stays
    // valid because engine_ is not replaced once set.
    return loaded->recognizeLines(image, cancelled);
}

} // namespace velmora
