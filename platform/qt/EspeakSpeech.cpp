/*
 * Loads the speech library at run time and hands texts to it. The first non-empty text makes
 * speak() open the library, look up three functions and start the synthesiser; later calls go
 * straight to cancelling and speaking. A failure at either step sets unavailable_, after which
 * speak() returns at once, so the error is logged once and loading is not tried again.
 */
#include "platform/qt/EspeakSpeech.hpp"

#include "platform/foundation/Logger.hpp"

#include <espeak-ng/speak_lib.h>

#include <dlfcn.h>

#include <optional>
#include <string>

namespace velmora {

namespace {

// eSpeak NG and the sound libraries it brings are loaded with the first text
// to speak, not when the app starts: few sessions ever speak.
struct EspeakFunctions {
    // decltype takes the signatures from the header without using the functions, so these members
    // need no link to the library.
    decltype(&espeak_Initialize) initialize = nullptr;
    decltype(&espeak_Cancel) cancel = nullptr;
    decltype(&espeak_Synth) synth = nullptr;
};

template <typename Function>
bool resolve(void* library, const char* name, Function& into) {
    into = reinterpret_cast<Function>(::dlsym(library, name));
    return into != nullptr;
}

std::optional<EspeakFunctions> loadEspeak(std::string& failure) {
    // RTLD_NOW resolves the library's symbols here, so a missing one fails the load and not a
    // later call.
    void* library = ::dlopen("libespeak-ng.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        failure = reason != nullptr ? reason : "libespeak-ng.so.1 could not be loaded";
        return std::nullopt;
    }
    EspeakFunctions functions;
    if (!resolve(library, "espeak_Initialize", functions.initialize) ||
        !resolve(library, "espeak_Cancel", functions.cancel) || !resolve(library, "espeak_Synth", functions.synth)) {
        failure = "libespeak-ng.so.1 lacks a function it should have";
        return std::nullopt;
    }
    // The handle is not closed: these pointers hold only while the library stays loaded.
    return functions;
}

} // namespace

EspeakSpeech& EspeakSpeech::shared() {
    static EspeakSpeech speech;
    return speech;
}

void EspeakSpeech::speak(const std::string& text, int priority) {
    if (unavailable_ || text.empty()) return;
    static std::optional<EspeakFunctions> espeak;
    if (!initialized_) {
        std::string failure;
        espeak = loadEspeak(failure);
        if (!espeak) {
            unavailable_ = true;
            Logger("Accessibility").error("Speech is not available: {}", {pub(failure)});
            return;
        }
        if (espeak->initialize(AUDIO_OUTPUT_PLAYBACK, 0, nullptr, 0) < 0) {
            unavailable_ = true;
            Logger("Accessibility").error("Speech is not available: eSpeak NG could not start");
            return;
        }
        initialized_ = true;
    }
    // What is queued is dropped before the new text joins: 90 cuts off the current speech, 89
    // waits its turn.
    if (priority >= 90) espeak->cancel();
    // The size counts the closing zero byte as well: "abc" is passed as 4.
    espeak->synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
}

} // namespace velmora
