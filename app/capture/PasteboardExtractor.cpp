/*
 * Turns what the pasteboard offers into one record. extractClipboardData runs the whole pass:
 * privacy marks and the declared source, then text, rich text, link, files, picture and remaining
 * types, then the image cap, the password and secret tests, the capture rules and the link title.
 * An empty result means nothing is kept, and `withheld` tells when a privacy mark, a password or a
 * secret was the reason. readForExtraction collects the bytes for the same choice of types in a
 * CapturePassReading, so a change to which types one of them reads belongs in the other too.
 */
#include "app/capture/PasteboardExtractor.hpp"

#include "app/capture/BrowserWindowTitle.hpp"
#include "app/capture/CaptureThreatAudit.hpp"
#include "app/capture/ClipboardRulesEngine.hpp"
#include "app/model/preview/ImageCapturePolicy.hpp"
#include "app/capture/ImageStorageEncoder.hpp"
#include "app/model/preview/LinkTitleSources.hpp"
#include "app/capture/PasteboardDetection.hpp"
#include "app/capture/TransientPasteboardTypes.hpp"
#include "app/security/privacy/PasteSafetyAnalyzer.hpp"
#include "app/security/privacy/PasteboardPrivacy.hpp"
#include "app/security/secrets/SecretRedactionPolicy.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/pasteboard/X11ClipboardTargets.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <stdexcept>

namespace velmora {

namespace {

// 2048 MiB, which is 2,147,483,648 bytes. The first factor is 64-bit because the product is one
// more than a 32-bit int can hold.
constexpr std::uint64_t largestFileRead = std::uint64_t{2048} * 1024 * 1024;

std::string lowercasedExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory name, so "/a.d/file" has no extension
    // while "/a/x.PNG" gives "png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return Text::lowercased(path.substr(dot + 1));
}

// The local path of a file URL ("file:///a%20b" or "file://localhost/a"); nothing for others.
std::optional<std::string> localPath(const std::string& url) {
    auto parts = UrlComponents::parse(url);
    if (!parts || parts->lowercasedScheme() != "file") return std::nullopt;
    // A file URL naming another host refers to a file on that machine, so the same path here must
    // not be opened in its place.
    if (parts->host && !parts->host->empty() && parts->normalizedHost() != "localhost") return std::nullopt;
    // Decoding comes after the URL is split, so an escaped "?" or "#" in a file name stays part of
    // the path instead of ending it.
    auto path = UrlComponents::percentDecode(parts->path);
    if (!path || path->empty() || path->front() != '/') return std::nullopt;
    return path;
}

// The link flavour as UTF-8 text. Bytes that decode to no character (an unpaired
// surrogate, a writer that used neither UTF-16 nor UTF-8) read as U+FFFD.
std::string decodeMozURL(const Bytes& bytes) {
    // Mozilla writes UTF-16 (little-endian here); some writers use UTF-8.
    if (bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes[1] == 0) {
        // An address starts with an ASCII letter, whose UTF-16 high byte is 0, and that is how the
        // encoding is recognized: "ht" arrives as 68 00 74 00, but as 68 74 in UTF-8.
        std::u16string units;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            // Low byte first: 41 30 becomes 0x41 | 0x3000 = 0x3041.
            units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
        }
        return Text::fromUtf16(units);
    }
    return Text::repairedUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Whether one of `urls` names an image file the extraction takes the picture from: a regular file
// of a picture's kind no larger than `maxBytes` (the file itself is read by the extraction).
bool namesReadableImageFile(const std::vector<std::string>& urls, std::uint64_t maxBytes) {
    for (const auto& url : urls) {
        const auto path = localPath(url);
        if (!path) continue;
        const auto format = formatForImageFileExtension(lowercasedExtension(*path));
        // The kind comes from the file name alone; the contents are not looked at. PDFs are passed
        // over as in extractImageDataWithFormat, so both agree on whether a file supplies the
        // picture.
        if (!format || *format == ClipboardImageFormat::pdf) continue;
        const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) continue;
        struct stat info {};
        // The checks use the open descriptor, not the path, so they describe the very file that
        // was opened even if the name is replaced meanwhile. The regular-file test comes first,
        // since a size means little for a pipe or a device.
        const bool readable =
            fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= maxBytes;
        ::close(fd);
        if (readable) return true;
    }
    return false;
}

// Trailing slashes are dropped first, so "/a/b%20c/" gives "b c", while a path of slashes alone
// gives "/". A component that cannot be percent-decoded is returned as written.
std::string lastPathComponent(std::string path) {
    if (path.empty()) return {};
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/") return "/";
    const auto slash = path.find_last_of('/');
    auto component = slash == std::string::npos ? path : path.substr(slash + 1);
    return UrlComponents::percentDecode(component).value_or(component);
}

} // namespace

// Types that the custom pass skips because another step handles them. The color type is not among
// them: extraction only flags a color, and its bytes are left to the custom pass.
const std::vector<std::string>& PasteboardExtractor::standardTypes() {
    static const std::vector<std::string> types{
        std::string(PasteboardTypes::plainTextUTF8), std::string(PasteboardTypes::plainText), std::string(PasteboardTypes::rtf),
        "application/rtf", std::string(PasteboardTypes::html), std::string(PasteboardTypes::tiff),
        std::string(PasteboardTypes::png), std::string(PasteboardTypes::uriList), std::string(PasteboardTypes::gnomeCopiedFiles),
        std::string(mozURLPasteboardType),
    };
    return types;
}

bool PasteboardExtractor::isTransientType(std::string_view type) { return TransientPasteboardTypes::contains(type); }

PasteboardExtractor::PasteboardExtractor(Environment environment) : env_(std::move(environment)) {
    // The pasteboard is the one collaborator that cannot be missing: the methods below use it
    // without a null check.
    if (env_.pasteboard == nullptr) throw std::invalid_argument("the clipboard extractor needs a pasteboard");
    // Each note names the fallback used when that collaborator is missing, so a changed fallback
    // needs its note changed with it.
    MissingCollaborators()
        .note(env_.codec != nullptr, "the image codec", "images are kept as copied")
        .note(env_.settings != nullptr, "the image settings", "the default image cap applies")
        .note(env_.passwordRuleDefaults != nullptr, "the password settings", "passwords are excluded, secrets stored")
        .note(env_.standardDefaults != nullptr, "the capture-rule settings", "no capture rule is applied")
        .note(static_cast<bool>(env_.copySourceSkip), "the don't-save test", "a declared source never stops a copy")
        .note(static_cast<bool>(env_.currentActiveBundleID), "the active application",
              "no source application for password checks and link titles")
        .note(env_.runningAppName && env_.installedAppName, "application names", "declared sources are not named")
        .note(env_.isAccountSyncEnabled && env_.currentOriginDeviceID, "the sync state", "clips carry no origin device")
        .note(env_.audit != nullptr, "the security audit log", "security findings are not recorded")
        .report(logger_, "Clipboard extraction");
}

std::optional<Bytes> PasteboardExtractor::pasteboardData(std::string_view type) {
    // Counts requests, not successes: a type that yields nothing is counted as well.
    ++pasteboardDataReads_[std::string(type)];
    return env_.pasteboard->data(type);
}

// The strict reader: bytes that are not valid UTF-8 give nothing. It serves values such as the
// declared source, where a repaired string would be a different identity. Copied text goes through
// pasteboardText, which repairs it so that the copy is not lost.
std::optional<std::string> PasteboardExtractor::pasteboardString(std::string_view type) {
    auto bytes = pasteboardData(type);
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    if (!Text::isValidUtf8(text)) return std::nullopt;
    return text;
}

std::optional<std::string> PasteboardExtractor::pasteboardText(std::string_view type) {
    auto bytes = pasteboardData(type);
    if (!bytes) return std::nullopt;
    const std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (Text::isValidUtf8(raw)) return std::string(raw);
    logger_.notice("Copied text is not valid UTF-8: kept with its undecodable bytes replaced (U+FFFD)");
    return Text::repairedUtf8(raw);
}

std::uint64_t PasteboardExtractor::fileReadCap() const {
    const auto cap = env_.settings ? ImageCapturePolicy::maxImageBytes(*env_.settings)
                                   : ImageCapturePolicy::defaultMaxImageMB * ImageCapturePolicy::megabyte;
    // A cap of zero or less means no limit of its own, which leaves largestFileRead as the bound;
    // a higher cap is cut down to it. The sign is tested before the cast, because a negative
    // number would turn into a huge unsigned one.
    return cap <= 0 ? largestFileRead : std::min<std::uint64_t>(static_cast<std::uint64_t>(cap), largestFileRead);
}

std::optional<Bytes> PasteboardExtractor::readBoundedRegularFile(const std::string& path, std::uint64_t maxBytes) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<Bytes> result;
    // The size is compared with the cap before the buffer is allocated, so a file over the cap
    // costs no memory. Anything but a regular file leaves the result empty.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= maxBytes) {
        Bytes bytes(static_cast<std::size_t>(info.st_size));
        std::size_t filled = 0;
        bool failed = false;
        while (filled < bytes.size()) {
            // A read may return fewer bytes than asked for, so each round continues where the last
            // one ended. The buffer keeps the size seen by fstat, so a file that grows meanwhile
            // is cut at that size.
            const auto got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
            // An error discards what was read so far, since half a picture must not pass for the
            // file. End of file, a result of 0, is no error and keeps the bytes.
            if (got < 0) {
                failed = true;
                break;
            }
            if (got == 0) break;
            filled += static_cast<std::size_t>(got);
        }
        if (!failed) {
            bytes.resize(filled); // a file that shrank meanwhile gives what is there
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

// The reader is a parameter so that extractFileURLs can read the pasteboard and readForExtraction
// can read through its own store, with the same parsing for both. The GNOME list is preferred, and
// the URI list is read only when the first gave no local file. An empty list is returned as
// nothing, so a result holds at least one URL.
std::optional<std::vector<std::string>> PasteboardExtractor::fileURLsOf(
    const std::vector<std::string>& types, const std::function<std::optional<Bytes>(std::string_view)>& read) {
    auto offered = [&types](std::string_view type) { return std::find(types.begin(), types.end(), type) != types.end(); };
    auto readText = [&read](std::string_view type) -> std::optional<std::string> {
        auto bytes = read(type);
        if (!bytes) return std::nullopt;
        std::string text(bytes->begin(), bytes->end());
        if (!Text::isValidUtf8(text)) return std::nullopt;
        return text;
    };
    std::vector<std::string> urls;
    // The GNOME format opens with the operation, "copy" or "cut", which is why its first line can
    // be skipped. URI lists end their lines with CR LF and mark comments with "#", so the CR is
    // removed and such lines are ignored.
    auto addLines = [&urls](const std::string& text, bool skipFirstLine) {
        std::size_t start = 0;
        bool first = true;
        // Equality is allowed so that the position just past the text still counts as an empty
        // last line, after which start passes the end. With "a\nb", three bytes, start takes the
        // values 0, 2 and 4.
        while (start <= text.size()) {
            auto end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            auto line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // localPath serves only as a test here: the list keeps the URL as written, still
            // percent-encoded, and leaves out remote ones.
            if (!(first && skipFirstLine) && !line.empty() && line.front() != '#' && localPath(line)) urls.push_back(line);
            first = false;
            start = end + 1;
        }
    };
    if (offered(PasteboardTypes::gnomeCopiedFiles)) {
        if (auto text = readText(PasteboardTypes::gnomeCopiedFiles)) addLines(*text, true);
    }
    if (urls.empty() && offered(PasteboardTypes::uriList)) {
        if (auto text = readText(PasteboardTypes::uriList)) addLines(*text, false);
    }
    if (urls.empty()) return std::nullopt;
    return urls;
}

std::optional<std::vector<std::string>> PasteboardExtractor::extractFileURLs() {
    return fileURLsOf(env_.pasteboard->types(), [this](std::string_view type) { return pasteboardData(type); });
}

std::optional<PasteboardExtractor::ImageWithFormat> PasteboardExtractor::extractImageDataWithFormat() {
    return extractImageDataWithFormat(extractFileURLs());
}

// Files named by the copy come first, in list order, and the first one that can be read wins. Its
// bytes are returned as they are on disk, without passing through ImageStorageEncoder. Only when
// no file yields a picture are the pasteboard's own image types tried.
std::optional<PasteboardExtractor::ImageWithFormat>
PasteboardExtractor::extractImageDataWithFormat(const std::optional<std::vector<std::string>>& fileURLs) {
    if (fileURLs) {
        for (const auto& url : *fileURLs) {
            const auto path = localPath(url);
            if (!path) continue;
            const auto format = formatForImageFileExtension(lowercasedExtension(*path));
            // A PDF named by a file reference is a document, not a picture: the copy is that file.
            if (!format || *format == ClipboardImageFormat::pdf) continue;
            // A file that is missing, too large or not regular is passed over, and the search goes
            // on with the next URL.
            if (auto bytes = readBoundedRegularFile(*path, fileReadCap())) {
                logger_.debug("Extracted image from file URL with format: {}", {pub(std::string(rawValue(*format)))});
                return ImageWithFormat{std::move(*bytes), *format};
            }
        }
    }
    const auto types = env_.pasteboard->types();
    // The type of a lossless form that was offered and could not be read: a lossy one is then not
    // taken in its place, since it would pass for the picture that was copied.
    std::optional<std::string_view> unreadLossless;
    // The order of this table decides, not the order in which the owner lists its types.
    for (const auto& entry : imageTypesWithFormat) {
        if (std::find(types.begin(), types.end(), entry.type) == types.end()) continue;
        // After a lossless form has failed, other lossless ones may still be taken, but the first
        // lossy one on offer ends the search. If PNG fails and TIFF reads, TIFF is used; if PNG
        // fails and only JPEG is left, there is no picture. A lossless entry placed behind a lossy
        // one in the table would then not be reached.
        if (unreadLossless && !isLosslessImageFormat(entry.format)) break;
        auto bytes = pasteboardData(entry.type);
        // A type that answers with zero bytes is treated like one that could not be read.
        if (!bytes || bytes->empty()) {
            if (isLosslessImageFormat(entry.format) && !unreadLossless) unreadLossless = entry.type;
            continue;
        }
        auto normalized = env_.codec ? ImageStorageEncoder::normalizedForStorage(std::move(*bytes), entry.format, *env_.codec)
                                     : ImageStorageEncoder::Result{std::move(*bytes), entry.format};
        logger_.debug("Extracted image data with format: {}, size: {} bytes",
                      {pub(std::string(rawValue(normalized.format))), pub(normalized.data.size())});
        // The encoder keeps the format exactly when it keeps the bytes.
        const bool asRead = normalized.format == entry.format;
        // The type is reported only when the stored bytes are the ones read under it. After a TIFF
        // was turned into PNG they match no type on the pasteboard, so it is left empty.
        return ImageWithFormat{std::move(normalized.data), normalized.format,
                               asRead ? std::optional<std::string_view>(entry.type) : std::nullopt};
    }
    if (unreadLossless) {
        logger_.notice("Left out the copied image: its lossless form ({}) could not be read, and its lossy forms "
                       "are not the picture that was copied",
                       {pub(std::string(*unreadLossless))});
    }
    return std::nullopt;
}

// Stores the offered types that no earlier step claimed, each under its own name. It must run
// after the image step, because it compares with data.image and needs the type that step read.
void PasteboardExtractor::extractCustomData(ClipboardData& data, const std::optional<DeclaredPasteboardTypes>& declared,
                                            std::optional<std::string_view> imageType) {
    const auto declaredTypes = declared ? *declared : DeclaredPasteboardTypes::of(*env_.pasteboard);
    std::set<std::string> imageTypes;
    for (const auto& entry : imageTypesWithFormat) imageTypes.insert(std::string(entry.type));
    // Every type of the image kind names the same picture, which its owner encodes anew for each
    // (seconds for a large one): the picture is read through one of them. When the copy offers one
    // of the image types above, that was the image step's; otherwise the first other one that reads
    // is kept here.
    bool imageKindRead = imageType.has_value() ||
                         std::any_of(imageTypes.begin(), imageTypes.end(), [&declaredTypes](const std::string& type) {
                             return declaredTypes.contains(type) && X11ClipboardTargets::kindOf(type) == "image";
                         });

    // Representations a custom one may duplicate, by size: the record's own (looked at in place)
    // and the values stored already.
    std::map<std::size_t, std::vector<const Bytes*>> seen;
    // These are pointers into the record, so data.image must stay in place while the loop runs.
    // Grouping by size means bytes are compared only between representations of equal length.
    // Text, RTF and HTML are not entered, so a custom type repeating one of them is kept.
    if (data.image) seen[data.image->size()].push_back(&*data.image);
    for (const auto& [type, bytes] : data.customData) seen[bytes.size()].push_back(&bytes);
    const auto& standard = standardTypes();
    for (const auto& type : env_.pasteboard->types()) {
        if (std::find(standard.begin(), standard.end(), type) != standard.end()) continue;
        if (isTransientType(type)) continue;
        // A handle to the owner's X resources (a PIXMAP) or a target of the selection protocol is
        // no content: kept, it would paste nothing.
        if (!X11ClipboardTargets::isContentTarget(type)) continue;
        // The image types above were the image step's to read.
        if (imageTypes.count(type)) continue;
        const bool imageKind = X11ClipboardTargets::kindOf(type) == "image";
        if (imageKind && imageKindRead) continue;
        // A representation is stored under its type's name, which must be text: one
        // whose name is not UTF-8 could not be stored or offered again, so it is left out.
        if (!Text::isValidUtf8(type)) {
            logger_.notice("Left out a clipboard format whose name is not valid UTF-8 ({} bytes)", {pub(type.size())});
            continue;
        }
        auto bytes = pasteboardData(type);
        if (!bytes) continue;
        // Set only after a successful read, so an image type that fails leaves the turn to the
        // next one offered.
        if (imageKind) imageKindRead = true;
        const auto same = seen.find(bytes->size());
        if (same != seen.end() &&
            std::any_of(same->second.begin(), same->second.end(), [&](const Bytes* other) { return *other == *bytes; })) {
            continue;
        }
        data.customData[type] = std::move(*bytes);
        data.contentTypes.insert(ClipboardContentType::custom);
    }
}

void PasteboardExtractor::logThreat(const std::string& threatType, SecurityAuditEvent::Severity severity,
                                    std::map<std::string, std::string> details) {
    if (!env_.audit) return;
    // The environment's clock is used when there is one; otherwise the event carries the current
    // time.
    const Date detected = env_.now ? env_.now() : Date::now();
    env_.audit->logSecurityEvent(captureThreatEvent(threatType, severity, std::move(details), detected));
}

void PasteboardExtractor::applyImageCapturePolicy(ClipboardData& data, std::optional<std::int64_t> maxBytes,
                                                  std::optional<bool> excludeImages) {
    // An explicit argument wins over the stored setting, for the cap here and for the exclusion
    // below.
    const auto cap = maxBytes ? *maxBytes : (env_.settings ? ImageCapturePolicy::maxImageBytes(*env_.settings) : 0);
    const bool exclude = excludeImages ? *excludeImages : (env_.settings && env_.settings->boolForKey("ExcludeImages"));
    std::set<std::string> imageTypes;
    for (const auto& entry : imageTypesWithFormat) imageTypes.insert(std::string(entry.type));
    // The outcome is used here only for reporting. All three cases tested below are logged, but
    // only an image that exceeds the cap by itself also goes to the audit log, with its size and
    // the limit.
    const auto outcome = ImageCapturePolicy::apply(data, imageTypes, cap, exclude);
    if (const auto* excluded = std::get_if<ImageCapturePolicy::ImagesExcluded>(&outcome)) {
        logger_.info("Image capture is disabled — dropped {} bytes of image data", {pub(excluded->bytes)});
    } else if (const auto* dropped = std::get_if<ImageCapturePolicy::DroppedAlternates>(&outcome)) {
        logger_.notice("Image over the size cap — dropped {} alternate representation(s), {} bytes",
                       {pub(dropped->count), pub(dropped->bytes)});
    } else if (const auto* over = std::get_if<ImageCapturePolicy::ExceedsCap>(&outcome)) {
        logger_.notice("Image exceeds the size cap on its own ({} bytes) — not captured", {pub(over->bytes)});
        logThreat("oversized_image_not_captured", SecurityAuditEvent::Severity::info,
                  {{"bytes", std::to_string(over->bytes)}, {"limitBytes", std::to_string(cap)}});
    }
}

std::optional<std::string> PasteboardExtractor::declaredCopySource() {
    const auto types = env_.pasteboard->types();
    if (std::find(types.begin(), types.end(), declaredSourcePasteboardType) == types.end()) return std::nullopt;
    auto text = pasteboardString(declaredSourcePasteboardType);
    if (!text) return std::nullopt;
    auto trimmed = Text::trimmingSpacesAndNewlines(*text);
    // A declaration of nothing but whitespace counts as none, so no blank identity enters the
    // candidates.
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

void PasteboardExtractor::addDeclaredSource(const std::string& bundleID, std::optional<CopySourceCandidates>& candidates) {
    const auto running = env_.runningAppName ? env_.runningAppName(bundleID) : std::nullopt;
    if (candidates) {
        // Both lists grow together, with an empty name when the application is not running, so
        // that equal indices keep describing the same candidate.
        candidates->bundleIDs.push_back(bundleID);
        candidates->names.push_back(running);
    }
    // The identity arrives with the copied data, so its form is checked before it is used to look
    // up an installed application: 1 to 255 bytes of letters, digits, "-" and ".".
    // "org.gnome.Epiphany" passes, "a/b" does not. A malformed one stays in the candidate lists
    // but cannot become copyTimeApp.
    const bool wellFormed = !bundleID.empty() && bundleID.size() <= 255 &&
                            std::all_of(bundleID.begin(), bundleID.end(), [](char c) {
                                // The cast is needed because isalnum is undefined for negative
                                // values, which bytes above 127 are where char is signed.
                                return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
                            });
    if (!wellFormed || !candidates || !env_.installedAppName) return;
    const auto installed = env_.installedAppName(bundleID);
    if (!installed) return;
    // Only an installed application gets here. The name of the running one is preferred, and the
    // installed name fills in when it is not running.
    candidates->copyTimeApp = CopySourceCandidates::App{running ? running : installed, bundleID};
}

std::vector<std::optional<std::string>> PasteboardExtractor::linkTitleCandidates(const std::optional<std::string>& urlName,
                                                                                 const ClipboardData& copied) {
    // For text that is not a link, only the name that came with the URL flavour remains, and no
    // further types are read from the owner.
    if (!LinkTitleSources::normalized(copied.text)) return {urlName};
    const auto types = env_.pasteboard->types();
    auto offered = [&](std::string_view type) -> std::optional<Bytes> {
        if (std::find(types.begin(), types.end(), type) == types.end()) return std::nullopt;
        return pasteboardData(type);
    };
    // The order is the preference, because firstUsefulLinkTitle takes the first title that says
    // something. Sources that offer nothing leave empty entries, which are skipped there.
    return {
        urlName,
        LinkTitleSources::titleFromURLsWithTitles(Json(), copied.text), // no such list on this desktop
        LinkTitleSources::titleFromAnchorIn(offered("org.microsoft.titled-hyperlink"), copied.text),
        LinkTitleSources::titleFromLinkMetadata(offered("com.apple.linkpresentation.metadata"), copied.text),
        LinkTitleSources::titleFromAnchorIn(copied.html, copied.text),
    };
}

std::optional<std::string> PasteboardExtractor::browserWindowLinkTitle(const std::optional<std::string>& copied,
                                                                       const std::optional<CopySourceCandidates>& candidates) {
    if (!copied || !LinkTitleSources::normalized(copied)) return std::nullopt;
    std::optional<std::string> browser;
    // An application fixed at copy time settles the question: if it is not a browser with known
    // title endings, the result is nothing, and the active application is not tried instead.
    if (candidates && candidates->copyTimeApp) {
        browser = candidates->copyTimeApp->bundleID;
    } else if (env_.currentActiveBundleID) {
        browser = env_.currentActiveBundleID();
    }
    if (!browser || !BrowserWindowTitle::ordinaryTitleEndings().count(*browser)) return std::nullopt;
    const auto window = BrowserWindowTitle::liveFrontWindow(*browser, *copied);
    if (!window) return std::nullopt;
    return BrowserWindowTitle::pageTitle(*window, *browser, *copied);
}

std::optional<std::string> PasteboardExtractor::usefulLinkTitle(const std::optional<std::string>& candidate,
                                                                const std::optional<std::string>& urlText) {
    if (!candidate) return std::nullopt;
    auto title = Text::trimmingSpacesAndNewlines(*candidate);
    if (title.empty()) return std::nullopt;
    const auto text = Text::trimmingSpacesAndNewlines(urlText.value_or(""));
    const auto url = UrlComponents::parse(text);
    if (!url) return std::nullopt;
    const auto scheme = url->lowercasedScheme();
    // Only http and https links with a host can have a title; for any other text the candidate is
    // refused, whatever it says.
    if (!scheme || (*scheme != "http" && *scheme != "https") || !url->host || url->host->empty()) return std::nullopt;
    std::set<std::string> uninformative;
    const auto lowered = Text::lowercased(text);
    uninformative.insert(lowered);
    std::string withoutScheme;
    const std::string marker = *scheme + "://";
    // Removes the marker wherever it occurs, not just at the start, so a link that carries a
    // second one in its query loses both.
    for (std::size_t i = 0; i < lowered.size();) {
        if (lowered.compare(i, marker.size(), marker) == 0) {
            i += marker.size();
        } else {
            withoutScheme += lowered[i++];
        }
    }
    uninformative.insert(withoutScheme);
    const auto host = Text::lowercased(*url->host);
    uninformative.insert(host);
    if (host.starts_with("www.")) uninformative.insert(host.substr(4));
    const auto last = lastPathComponent(url->path);
    if (!last.empty() && last != "/") uninformative.insert(Text::lowercased(last));
    // Only the comparison is in lower case; the title returned keeps its own capitals.
    if (uninformative.count(Text::lowercased(title))) return std::nullopt;
    return title;
}

std::optional<std::string> PasteboardExtractor::firstUsefulLinkTitle(const std::vector<std::optional<std::string>>& candidates,
                                                                     const std::optional<std::string>& urlText) {
    for (const auto& candidate : candidates) {
        if (auto title = usefulLinkTitle(candidate, urlText)) return title;
    }
    return std::nullopt;
}

std::optional<ClipboardData> PasteboardExtractor::extractClipboardData(
    std::optional<CopySourceCandidates>& sourceCandidates, std::optional<CaptureDropPolicy::Withholding>& withheld,
    CaptureScreening& screening) {
    ClipboardData data;
    logger_.debug("Checking clipboard contents...");
    ++pasteboardExtractions_;
    const auto& pasteboard = *env_.pasteboard;

    // Comes before any content is read, so a marked copy leaves at most its list of types behind
    // in this pass.
    if (PasteboardPrivacy::decision(pasteboard) != PasteboardPrivacy::CaptureDecision::capture) {
        logger_.info("Skipping clipboard content marked concealed/transient by source app");
        withheld = CaptureDropPolicy::Withholding::markedBySourceApp;
        return std::nullopt;
    }

    if (sourceCandidates) {
        if (auto declared = declaredCopySource()) {
            addDeclaredSource(*declared, sourceCandidates);
            // The declared source must be added first, so that the test sees it along with the
            // other candidates. `withheld` stays untouched on this return, which tells the caller
            // that no privacy mark, password or secret was the cause.
            if (sourceCandidates && env_.copySourceSkip && env_.copySourceSkip(*sourceCandidates)) return std::nullopt;
        }
    }
    const auto candidatesForTitle = sourceCandidates;
    const auto types = pasteboard.types();
    auto offered = [&types](std::string_view type) { return std::find(types.begin(), types.end(), type) != types.end(); };

    std::optional<std::string> text;
    if (offered(PasteboardTypes::plainTextUTF8)) text = pasteboardText(PasteboardTypes::plainTextUTF8);
    // The second type is read when the first is not offered or gives no data. An empty text that
    // was read counts as found, so it does not lead to a second read.
    if (!text && offered(PasteboardTypes::plainText)) text = pasteboardText(PasteboardTypes::plainText);
    if (text) {
        // Its size in bytes: counting the characters of a long text would hold the main thread.
        logger_.debug("Found text: {} bytes", {pub(text->size())});
        data.text = std::move(text);
        data.contentTypes.insert(ClipboardContentType::text);
        // Risks are reported and do not stop the capture. A command that would run by itself is
        // not enough for a report, but once another kind is present it appears in the joined list
        // and in the count as well.
        const auto risks = PasteSafetyAnalyzer::analyze(*data.text);
        const bool serious = std::any_of(risks.begin(), risks.end(), [](const PasteSafetyAnalyzer::Risk& risk) {
            return risk.kind != PasteSafetyAnalyzer::RiskKind::autoRunCommand;
        });
        if (serious) {
            std::string joined;
            for (const auto& risk : risks) joined += (joined.empty() ? "" : ",") + std::string(rawValue(risk.kind));
            logger_.error("Paste-safety risks in captured content: {}", {pub(joined)});
            logThreat("unsafe_clipboard_content", SecurityAuditEvent::Severity::warning,
                      {{"risks", joined}, {"count", std::to_string(risks.size())}});
        }
    }

    if (offered(PasteboardTypes::rtf) || offered("application/rtf")) {
        // Only one of the two names is read: "application/rtf" serves when the standard type is
        // not offered, not when reading that type fails.
        data.rtf = pasteboardData(offered(PasteboardTypes::rtf) ? PasteboardTypes::rtf : "application/rtf");
        if (data.rtf) data.contentTypes.insert(ClipboardContentType::rtf);
    }
    if (offered(PasteboardTypes::html)) {
        data.html = pasteboardData(PasteboardTypes::html);
        if (data.html) data.contentTypes.insert(ClipboardContentType::html);
    }

    std::optional<std::string> urlName;
    if (offered(mozURLPasteboardType)) {
        if (auto bytes = pasteboardData(mozURLPasteboardType)) {
            const auto decoded = decodeMozURL(*bytes);
            const auto newline = decoded.find('\n');
            // The first line is the address and the rest is the page's title. Without a line break
            // `newline` is npos, so substr takes the whole value and no title is set.
            auto url = Text::trimmingSpacesAndNewlines(decoded.substr(0, newline));
            if (!url.empty()) {
                data.url = url;
                data.contentTypes.insert(ClipboardContentType::url);
            }
            if (newline != std::string::npos) {
                auto name = Text::trimmingSpacesAndNewlines(decoded.substr(newline + 1));
                if (!name.empty()) urlName = name;
            }
        }
    }

    const auto declared = DeclaredPasteboardTypes::of(pasteboard);
    // The file list is read once: it may name the image, and it is the copy's files.
    auto urls = extractFileURLs();
    std::optional<std::string_view> imageType;
    if (auto image = extractImageDataWithFormat(urls)) {
        data.image = std::move(image->data);
        data.imageFormatRaw = std::string(rawValue(image->format));
        data.contentTypes.insert(ClipboardContentType::image);
        imageType = image->pasteboardType;
    }
    if (offered(PasteboardTypes::color)) data.contentTypes.insert(ClipboardContentType::color);
    if (urls) {
        // One empty entry for each URL keeps the two lists the same length. The count has to be
        // taken here, because the next line moves the URLs away.
        data.fileBookmarks = std::vector<Bytes>(urls->size()); // no bookmarks on this desktop: empty entries
        data.fileURLs = std::move(*urls);
        data.contentTypes.insert(ClipboardContentType::file);
    }
    extractCustomData(data, declared, imageType);
    // The policy judges the complete record, so it must follow both the image step and the custom
    // pass.
    applyImageCapturePolicy(data);

    std::optional<std::string> sourceBrowser;
    // The browser among the candidates is preferred to the active application, since the user may
    // have switched windows after copying. The active one can be any program; the tests below
    // decide whether it matters.
    if (sourceCandidates) sourceBrowser = sourceCandidates->browserBundleID();
    if (!sourceBrowser && env_.currentActiveBundleID) sourceBrowser = env_.currentActiveBundleID();

    const auto& passwordDefaults = env_.passwordRuleDefaults;
    // Both answers are stored before the tests that may return, so the caller has them even when
    // this copy is withheld. Without password settings, passwords are excluded and secrets are
    // stored.
    screening.excludesPasswords = passwordDefaults ? PasswordCapturePolicy::excludesPasswords(*passwordDefaults) : true;
    screening.doesNotStoreSecrets =
        passwordDefaults && currentSecretRedactionPolicy(*passwordDefaults) == SecretRedactionPolicy::doNotStore;

    if (auto exclusion = PasswordCapturePolicy::browserCopyExclusion(data.text, sourceBrowser, screening.excludesPasswords,
                                                                     env_.screen)) {
        logger_.info("Skipping clipboard content: password excluded by setting ({})",
                     {pub(std::string(PasswordCapturePolicy::logWords(*exclusion)))});
        withheld = CaptureDropPolicy::Withholding::password;
        return std::nullopt;
    }
    if (screening.doesNotStoreSecrets && data.text && env_.screen.likelyCredential(*data.text, sourceBrowser)) {
        logger_.info("Skipping clipboard content containing a detected secret (do-not-store policy)");
        withheld = CaptureDropPolicy::Withholding::secret;
        return std::nullopt;
    }

    auto titleCandidates = linkTitleCandidates(urlName, data);
    // The browser's window is consulted only when no title that came with the copy is useful. It
    // may add an empty entry, which firstUsefulLinkTitle skips.
    if (!firstUsefulLinkTitle(titleCandidates, data.text)) {
        titleCandidates.push_back(browserWindowLinkTitle(data.text, candidatesForTitle));
    }
    if (env_.standardDefaults) {
        // The title candidates are gathered before the rules see the record, from the text as
        // copied. The final choice below reads data.text again, so a title is measured against the
        // text that is returned.
        ClipboardRulesEngine::apply(data, *env_.standardDefaults, ClipboardRulesEngine::defaultSecretTest(env_.screen));
    }
    data.linkTitle = firstUsefulLinkTitle(titleCandidates, data.text);

    // Reached when no step recognized anything. `withheld` is left alone, because this is an empty
    // copy and not a refused one.
    if (data.contentTypes.empty()) return std::nullopt;
    // The device is recorded only while account sync is on; otherwise the record carries no
    // origin.
    if (env_.isAccountSyncEnabled && env_.isAccountSyncEnabled() && env_.currentOriginDeviceID) {
        data.originDeviceID = env_.currentOriginDeviceID();
    } else {
        data.originDeviceID = std::optional<std::string>();
    }
    return data;
}

// Reads ahead what extractClipboardData will ask for, so the slow answers of the clipboard's owner
// are waited for here. Selection rules repeated from the extraction must stay equal: a type chosen
// there but not here would be missing from `flavors`, and one chosen only here would cost a
// needless transfer.
CapturePassReading PasteboardExtractor::readForExtraction(const Pasteboard& clipboard, std::uint64_t fileReadCap) {
    CapturePassReading reading;
    // Off the main thread, the owner is given the time a busy one takes to say what it offers.
    Pasteboard::AskedTypes asked = clipboard.typesAskedPatiently();
    reading.types = std::move(asked.types);
    // An empty list has two meanings, and this flag separates them: the owner offers nothing, or
    // it did not answer in time.
    reading.typesUnanswered = reading.types.empty() && asked.unanswered;
    reading.concealed = clipboard.isConcealed();
    reading.fromThisProgram = clipboard.contentIsFromThisProgram();
    const auto& types = reading.types;
    auto offered = [&types](std::string_view type) {
        return std::find(types.begin(), types.end(), type) != types.end();
    };
    auto read = [&reading, &clipboard](std::string_view type) -> std::optional<Bytes> {
        // A failed read is stored as an empty value too, so no type is asked for twice, even when
        // several steps below want it.
        auto found = reading.flavors.find(type);
        if (found == reading.flavors.end())
            found = reading.flavors.emplace(std::string(type), clipboard.data(type)).first;
        return found->second;
    };
    // A concealed or transient copy is not read at all.
    if (reading.concealed || PasteboardPrivacy::decision(types) != PasteboardPrivacy::CaptureDecision::capture) {
        // The caller still gets the types and the flags set above, with `flavors` empty.
        return reading;
    }
    // declaredCopySource needs this type before the others, to decide whether the copy is skipped.
    if (offered(declaredSourcePasteboardType)) read(declaredSourcePasteboardType);

    std::optional<std::string> text;
    for (const auto type : {PasteboardTypes::plainTextUTF8, PasteboardTypes::plainText}) {
        if (text || !offered(type)) continue;
        if (auto bytes = read(type)) {
            // The text is repaired just as pasteboardText does it. It is used here only to tell at
            // the end whether the copy is a link; the reading keeps the raw bytes.
            text = Text::repairedUtf8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        }
    }
    if (offered(PasteboardTypes::rtf) || offered("application/rtf")) {
        read(offered(PasteboardTypes::rtf) ? PasteboardTypes::rtf : "application/rtf");
    }
    if (offered(PasteboardTypes::html)) read(PasteboardTypes::html);
    if (offered(mozURLPasteboardType)) read(mozURLPasteboardType);

    // The picture: from a file the copy names, else through the first of its types that reads.
    const auto urls = fileURLsOf(types, read);
    bool pictureTypeRead = false;
    // When a file will supply the picture, the owner is spared from encoding it for the clipboard.
    // The same cap as for the later read must be passed in, or the two could disagree about the
    // file.
    if (!urls || !namesReadableImageFile(*urls, fileReadCap)) {
        bool unreadLossless = false;
        for (const auto& entry : imageTypesWithFormat) {
            if (!offered(entry.type)) continue;
            // The same rule as in extractImageDataWithFormat: once a lossless form has failed, a
            // lossy one is not fetched, since it would not be used.
            if (unreadLossless && !isLosslessImageFormat(entry.format)) break;
            const auto bytes = read(entry.type);
            if (bytes && !bytes->empty()) {
                pictureTypeRead = true;
                break;
            }
            if (isLosslessImageFormat(entry.format)) unreadLossless = true;
        }
    }

    // The other types, as extractCustomData reads them: of the image kind only the first that reads,
    // and none when the picture's own types are offered.
    std::set<std::string> imageTypes;
    for (const auto& entry : imageTypesWithFormat) imageTypes.insert(std::string(entry.type));
    // A picture taken from a file does not set this by itself. Another type of the image kind can
    // then still be read, unless one of the table's own image types is offered.
    bool imageKindRead =
        pictureTypeRead || std::any_of(imageTypes.begin(), imageTypes.end(), [&](const std::string& type) {
            return offered(type) && X11ClipboardTargets::kindOf(type) == "image";
        });
    const auto& standard = standardTypes();
    for (const auto& type : types) {
        if (std::find(standard.begin(), standard.end(), type) != standard.end()) continue;
        // These are the skips of extractCustomData. Dropping one here would fetch bytes that the
        // extraction then ignores.
        if (isTransientType(type) || !X11ClipboardTargets::isContentTarget(type) || imageTypes.count(type)) continue;
        const bool imageKind = X11ClipboardTargets::kindOf(type) == "image";
        if (imageKind && imageKindRead) continue;
        if (!Text::isValidUtf8(type)) continue;
        // Any answer counts, even one of zero bytes, as in extractCustomData; only a failed read
        // lets the next image type have its turn.
        if (read(type) && imageKind) imageKindRead = true;
    }

    // The link's title, for a copied link.
    if (LinkTitleSources::normalized(text)) {
        // linkTitleCandidates asks for these two when the text is a link. The loop above may have
        // fetched them already, and then the stored value is reused.
        for (const auto type : {"org.microsoft.titled-hyperlink", "com.apple.linkpresentation.metadata"}) {
            if (offered(type)) read(type);
        }
    }
    return reading;
}

} // namespace velmora
