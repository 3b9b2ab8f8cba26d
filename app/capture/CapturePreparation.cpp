#include "app/capture/CapturePreparation.hpp"

#include "app/model/classification/ContentClassifier.hpp"
#include "platform/foundation/Signposts.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

CapturePreparer::Hash CapturePreparer::defaultHash() {
    return [](const ClipboardData& data) { return ContentClassifier::calculateContentHash(data); };
}

CapturePreparation CapturePreparer::prepareCapture(ClipboardData data, CaptureScreening screening,
                                                   const CaptureSecretScreen& screen, const Hash& hash) {
    // Read in place: the record moves on whole into the prepared capture.
    static const std::string noText;
    const std::string& text = data.text ? *data.text : noText;
    const bool active = screening.excludesPasswords || screening.doesNotStoreSecrets;
    bool containsSecret = false;
    bool goesToExclusion = false; // go on to the exclusion step

    if (!text.empty() && screen.contentFinding(text)) {
        containsSecret = true;
        goesToExclusion = active;
    } else if (!text.empty() && !active) {
        containsSecret = screen.secretBeyondBound(text);
    } else if (!text.empty() && screen.secretBeyondBound(text)) {
        containsSecret = true;
        goesToExclusion = true;
    } else if (active) {
        // Nothing found by the scanner: a text registered earlier as secret still counts.
        goesToExclusion = screen.registeredSecret(text);
    }

    if (goesToExclusion) {
        if (auto exclusion = PasswordCapturePolicy::labelledCredentialExclusion(text, screening.excludesPasswords, screen)) {
            return *exclusion;
        }
        if (screening.doesNotStoreSecrets) return DoNotStoreSecret{};
    }
    PreparedCapture prepared;
    prepared.contentHash = Signposts::interval(Signposts::capture(), "capture.hash", [&] {
        return hash ? hash(data) : ContentClassifier::calculateContentHash(data);
    });
    // The payload is encoded as it is sealed; what this step takes is the walk that sizes its encoded form.
    prepared.payloadSize = Signposts::interval(Signposts::capture(), "capture.encode", [&] { return data.encodedSize(); });
    prepared.textCharacterCount = text.empty() ? 0 : Text::characterCount(text);
    prepared.data = std::move(data);
    prepared.containsContentSecret = containsSecret;
    return prepared;
}

Task<CapturePreparation> CapturePreparer::prepareCaptureOn(Executor& concurrent, ClipboardData data,
                                                           CaptureScreening screening, CaptureSecretScreen screen, Hash hash) {
    co_await resumeOn(concurrent);
    co_return prepareCapture(std::move(data), screening, screen, hash);
}

} // namespace velmora
