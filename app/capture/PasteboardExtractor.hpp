#pragma once

#include "app/capture/CaptureDropPolicy.hpp"
#include "app/capture/CapturePassPasteboard.hpp"
#include "app/capture/CapturePreparation.hpp"
#include "app/capture/CaptureSecretScreen.hpp"
#include "app/capture/ClipboardImageFormat.hpp"
#include "app/capture/CopySourceCandidates.hpp"
#include "app/capture/DeclaredPasteboardTypes.hpp"
#include "app/capture/DontSaveAppList.hpp"
#include "app/model/preview/ImageCodec.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/SecurityAuditSink.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/pasteboard/Pasteboard.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Turns the current content of the clipboard into one ClipboardData, or into
// nothing with the reason, applying the capture-time rules that depend on what
// was read: privacy markers, a declared source, paste-safety risks, the image
// cap, password and secret exclusion, the link title, the capture rules and
// the origin device, on the main executor. Its pasteboard is the pass's reading
// (CapturePassPasteboard), which readForExtraction made off the main executor.
//
// Files and images named by the clipboard are outside input: only regular
// files no larger than the image cap are read (never FIFOs or devices), and
// data the clipboard hands over is bounded by the pasteboard adapter.
class PasteboardExtractor {
public:
    struct Environment {
        const Pasteboard* pasteboard = nullptr;
        const ImageCodec* codec = nullptr;
        // Image settings ("MaxImageSize", "ExcludeImages").
        const UserDefaults* settings = nullptr;
        // Password and secret settings ("ExcludePasswords", the redaction policy).
        const UserDefaults* passwordRuleDefaults = nullptr;
        // The capture-rule switches.
        const UserDefaults* standardDefaults = nullptr;
        CaptureSecretScreen screen;
        // The don't-save test of a copy's candidates.
        std::function<std::optional<DontSaveAppList::Skip>(const CopySourceCandidates&)> copySourceSkip;
        std::function<std::optional<std::string>()> currentActiveBundleID;
        std::function<std::optional<std::string>(const std::string&)> runningAppName;
        std::function<std::optional<std::string>(const std::string&)> installedAppName;
        std::function<bool()> isAccountSyncEnabled;
        std::function<std::optional<std::string>()> currentOriginDeviceID;
        SecurityAuditSink* audit = nullptr;
        // Stamps audit entries; none: the system clock.
        std::function<Date()> now;
    };

    // The types read by their own steps, never stored as custom data.
    static const std::vector<std::string>& standardTypes();
    // Types never stored as custom data: browser-internal and marker types.
    static bool isTransientType(std::string_view type);
    static constexpr std::string_view declaredSourcePasteboardType = "org.nspasteboard.source";
    // A copied link as Mozilla writes it: the URL, a line break and its title (UTF-16).
    static constexpr std::string_view mozURLPasteboardType = "text/x-moz-url";

    explicit PasteboardExtractor(Environment environment);

    std::optional<ClipboardData> extractClipboardData(std::optional<CopySourceCandidates>& sourceCandidates,
                                                      std::optional<CaptureDropPolicy::Withholding>& withheld,
                                                      CaptureScreening& screening);

    struct ImageWithFormat {
        Bytes data;
        ClipboardImageFormat format;
        // The clipboard type whose bytes these are, as read; none when they
        // came from a file or were re-encoded.
        std::optional<std::string_view> pasteboardType = std::nullopt;
    };
    // The copied image: an image file the copy names, or the first of imageTypesWithFormat that
    // reads, through one type alone; none when a lossless type was offered and could not be read.
    std::optional<ImageWithFormat> extractImageDataWithFormat();
    // The same with the copy's file list read already.
    std::optional<ImageWithFormat> extractImageDataWithFormat(const std::optional<std::vector<std::string>>& fileURLs);
    std::optional<std::vector<std::string>> extractFileURLs();
    // `imageType`: the clipboard type whose bytes are data.image as read. No type of the image
    // kind is read here when the copy offers one of imageTypesWithFormat; of the others, one.
    void extractCustomData(ClipboardData& data, const std::optional<DeclaredPasteboardTypes>& declared,
                           std::optional<std::string_view> imageType = std::nullopt);
    void applyImageCapturePolicy(ClipboardData& data, std::optional<std::int64_t> maxBytes = std::nullopt,
                                 std::optional<bool> excludeImages = std::nullopt);
    std::optional<std::string> declaredCopySource();
    std::optional<Bytes> pasteboardData(std::string_view type);

    // Everything an extraction of the clipboard's copy reads of it, read as the extraction would
    // read it: the same types, in the same order, each once, and of the picture's types only the one
    // the extraction keeps (its owner encodes the picture anew for every type asked). Touches
    // nothing but `clipboard`, so it runs on any thread: the owner is another program, which may
    // take seconds to answer. `fileReadCap` is fileReadCap() of the extractor.
    static CapturePassReading readForExtraction(const Pasteboard& clipboard, std::uint64_t fileReadCap);
    // The largest file named by the clipboard that is read (the image cap).
    std::uint64_t fileReadCap() const;

    // Link titles of a copied link: candidates from the clipboard, the first useful one.
    std::vector<std::optional<std::string>> linkTitleCandidates(const std::optional<std::string>& urlName,
                                                                const ClipboardData& copied);
    std::optional<std::string> browserWindowLinkTitle(const std::optional<std::string>& copied,
                                                      const std::optional<CopySourceCandidates>& candidates);
    static std::optional<std::string> usefulLinkTitle(const std::optional<std::string>& candidate,
                                                      const std::optional<std::string>& urlText);
    static std::optional<std::string> firstUsefulLinkTitle(const std::vector<std::optional<std::string>>& candidates,
                                                           const std::optional<std::string>& urlText);

    // Reads a file named by the clipboard: a regular file of at most `maxBytes`, else nothing.
    static std::optional<Bytes> readBoundedRegularFile(const std::string& path, std::uint64_t maxBytes);
    // The local files a copy names, from its file lists read through `read` (GNOME's first, the
    // URI list only when that names none); none when it names none.
    static std::optional<std::vector<std::string>> fileURLsOf(
        const std::vector<std::string>& types, const std::function<std::optional<Bytes>(std::string_view)>& read);

    std::int64_t pasteboardExtractions() const { return pasteboardExtractions_; }
    const std::map<std::string, std::int64_t>& pasteboardDataReads() const { return pasteboardDataReads_; }

private:
    std::optional<std::string> pasteboardString(std::string_view type);
    // A text flavour as UTF-8 even when its owner sent something else: what does not
    // decode becomes U+FFFD (logged), so the copy is kept instead of dropped.
    std::optional<std::string> pasteboardText(std::string_view type);
    void addDeclaredSource(const std::string& bundleID, std::optional<CopySourceCandidates>& candidates);
    void logThreat(const std::string& threatType, SecurityAuditEvent::Severity severity,
                   std::map<std::string, std::string> details);

    Environment env_;
    Logger logger_{"ClipboardManager"};
    std::int64_t pasteboardExtractions_ = 0;
    std::map<std::string, std::int64_t> pasteboardDataReads_;
    // Parsed once per extraction: the copied link and its name, and the file URLs.
    std::optional<std::pair<std::string, std::optional<std::string>>> mozURL_;
};

} // namespace velmora
