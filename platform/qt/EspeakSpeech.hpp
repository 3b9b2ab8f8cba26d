#pragma once

#include <string>

namespace velmora {

// Speaks short texts through eSpeak NG, played on the desktop's sound output.
// The synthesiser is started on first use and kept; a high-priority text
// stops whatever is being said first. Main thread only.
class EspeakSpeech {
public:
    static EspeakSpeech& shared();
    // `priority`: 90 and above interrupts.
    void speak(const std::string& text, int priority);

private:
    EspeakSpeech() = default;
    bool initialized_ = false;
    bool unavailable_ = false;
};

} // namespace velmora
