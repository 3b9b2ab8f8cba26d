#pragma once

#include "app/model/ClipboardData.hpp"
#include "app/model/OCRResult.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/security/policy/AdminPolicy.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velmora {

class ImageCodec;
class PDFReader;
class UserDefaults;

// The user's switch for automation: "velmora.agents.allowed". Automation runs
// only while the user has turned it on: an absent key, or a value that is not
// a truth value, keeps it off.
struct AgentAccessSetting {
    static constexpr const char* key = "velmora.agents.allowed";
    static bool isAllowed(const UserDefaults& defaults);
};

// Stands between the history and every automation entry point: decides whether
// automation may run at all, screens a clip's whole payload for secrets before
// any of it leaves, hands out only redacted texts and matches queries against
// them, and audits every decision as an `authorization` entry with the surface
// "app_intent".
//
// authorize, checkPayload, serve and logAction run on the main executor; the
// static text operations keep no state and may run on any thread.
class AgentAccessGuard {
public:
    enum class Tool {
        pasteLastClip,
        searchClipboard,
        clearHistory,
        securityStatus,
        summarizeClip,
        showClipboardHistory
    };
    enum class DenialReason { adminPolicy, userSetting };
    enum class PayloadCheck { clean, secret, unreadable, busy };
    enum class ActionDecision { served, refused, empty, failed };

    // The audit entry's extra values: texts, or counts.
    using DetailValue = std::variant<std::string, std::int64_t>;
    using Detail = std::map<std::string, DetailValue>;

    // Image bytes and the clip's id in; the recognised text, or none when recognition failed.
    using RecognizeText = std::function<Task<std::optional<OCRResult>>(Bytes imageData, std::string itemID)>;

    struct Environment {
        UserDefaults& defaults;
        // The administrator's effective policy, read at each decision. Without it
        // automation is refused as the administrator's.
        std::function<AdminPolicy()> adminPolicy{};
        // Writes one `authorization` entry of the security audit log with these details.
        std::function<void(const std::map<std::string, std::string>& details)> audit{};
        // Reads an image's pixel size from its header; without it every image
        // without text goes to text recognition.
        const ImageCodec* imageCodec = nullptr;
    };

    explicit AgentAccessGuard(Environment environment);

    static std::string_view rawValue(Tool tool);
    static std::string_view rawValue(DenialReason reason);
    static std::string_view decisionText(ActionDecision decision);
    static std::string_view reasonText(ActionDecision decision);

    std::optional<DenialReason> denialReason() const;
    // Throws AgentAccessError (audited and logged) when automation is refused.
    void authorize(Tool tool) const;

    Task<PayloadCheck> checkPayload(ClipboardData data, VelmoraItem item, RecognizeText recognizeText,
                                    PDFReader& pdfReader) const;

    std::string serve(const VelmoraItem& item, Tool tool) const;
    std::vector<std::string> serve(const std::vector<VelmoraItem>& items, Tool tool) const;
    void logAction(Tool tool, ActionDecision decision, const Detail& detail) const;

    // The text an agent may see for the item, and whether it was masked.
    static std::pair<std::string, bool> redaction(const VelmoraItem& item);
    static bool matches(const VelmoraItem& item, std::string_view query);
    static bool isSecret(const VelmoraItem& item);

    // The secret test of one text: a content finding of the scanner, or, for a
    // non-empty text, the heuristic registry.
    static bool holdsSecret(std::string_view text);

    // What the payload check scans, in order (exposed for tests).
    static std::vector<std::string> scannableTexts(const ClipboardData& data);
    static std::string markupText(const Bytes& data);
    static std::vector<std::string> linkTargets(std::string_view text);
    static std::string droppingCutToken(std::string_view preview);

private:
    Task<PayloadCheck> checkPDF(const Bytes& pdf, const VelmoraItem& item, const RecognizeText& recognizeText,
                                PDFReader& pdfReader) const;
    void audit(Tool tool, std::string_view decision, std::string_view reason, const Detail& extra) const;

    Environment environment_;
    Logger logger_{"AgentAccessGuard"};
};

// Automation refused by the administrator or by the user's setting.
class AgentAccessError : public std::runtime_error {
public:
    explicit AgentAccessError(AgentAccessGuard::DenialReason reason);
    AgentAccessGuard::DenialReason reason() const { return reason_; }
    static std::string description(AgentAccessGuard::DenialReason reason);

private:
    AgentAccessGuard::DenialReason reason_;
};

} // namespace velmora
