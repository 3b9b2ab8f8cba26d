#include "platform/qt/EspeakSpeech.hpp"

#include "platform/foundation/Logger.hpp"

#include <espeak-ng/speak_lib.h>

namespace velmora {

EspeakSpeech& EspeakSpeech::shared() {
    static EspeakSpeech speech;
    return speech;
}

void EspeakSpeech::speak(const std::string& text, int priority) {
    if (unavailable_ || text.empty()) return;
    if (!initialized_) {
        if (espeak_Initialize(AUDIO_OUTPUT_PLAYBACK, 0, nullptr, 0) < 0) {
            unavailable_ = true;
            Logger("Accessibility").error("Speech is not available: eSpeak NG could not start");
            return;
        }
        initialized_ = true;
    }
    if (priority >= 90) espeak_Cancel();
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
}

} // namespace velmora
