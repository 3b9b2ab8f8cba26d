/*
 * Turns history rows and their payloads into one archive, a clip at a time. The export checks that
 * it may run, lists the rows once, then loops: read a payload, convert it to an archive item,
 * await its append to the sink. An unreadable payload is only counted, while cancellation, running
 * out of memory or a failed append ends the loop. Both outcomes meet after the loop, where the
 * sink is either finished or cancelled. The helpers that derive names, dates and formats keep no
 * state.
 */
#include "app/history/transfer/HistoryExporter.hpp"

#include "app/crypto/storage/ScratchPaths.hpp"
#include "app/history/transfer/ExportSink.hpp"
#include "app/history/transfer/HistoryExportSource.hpp"
#include "app/model/ClipboardData.hpp"
#include "core/export/ExportArchive.hpp"
#include "core/export/ExportDates.hpp"
#include "core/export/ExportItem.hpp"
#include "platform/foundation/BuildIdentity.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

namespace velmora {

namespace {

const Logger exporterLogger{"HistoryExporter"};

// The file-system path a file URL names; any other text is taken as a path already.
std::string exportedFilePath(const std::string& fileURL) {
    if (auto url = UrlComponents::parse(fileURL); url && url->lowercasedScheme() == "file") {
        if (auto path = UrlComponents::percentDecode(url->path)) return *path;
    }
    return fileURL;
}

// Trailing slashes go first, so a folder keeps its name: "/docs/notes/" gives "notes". The size
// check leaves a lone "/" standing, and that is then returned as the name.
std::string exportedFileName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos || path == "/" ? path : path.substr(slash + 1);
}

// A row's date as the archive can hold it: rounded to the millisecond and, when it lies
// outside the years an archive writes (a clip imported or synced with such a date), at the
// nearest end of them, so that one clip's date never stops the export of the others.
std::optional<Date> exportedDate(const std::optional<Date>& date) {
    if (!date) return std::nullopt;
    return ExportDates::withinWrittenYears(*date);
}

} // namespace

HistoryExporter::HistoryExporter(Dependencies dependencies)
    : source_(dependencies.source), generator_(std::move(dependencies.generator)),
      passwordKDF_(dependencies.passwordKDF), defaults_(dependencies.defaults), main_(dependencies.main),
      background_(dependencies.background), clock_(dependencies.clock), plainAllowed_(dependencies.plainAllowed),
      stagingDirectory_(std::move(dependencies.stagingDirectory)),
      whyHistoryIsNotWhole_(std::move(dependencies.whyHistoryIsNotWhole)) {}

// An injected answer wins over the stored setting, which is read anew on each call.
bool HistoryExporter::plainExportAllowed() const {
    if (plainAllowed_) return *plainAllowed_;
    return !defaults_.boolForKey(requiresPasswordKey);
}

Task<HistoryExportSummary> HistoryExporter::exportTo(std::filesystem::path destination,
                                                     std::optional<std::string> password,
                                                     HistoryTransferProgress progress,
                                                     CancellationToken cancellation) {
    // The history source is bound to the main executor, so the move comes before anything touches
    // it.
    co_await resumeOn(main_);
    if (whyHistoryIsNotWhole_) {
        if (auto partial = whyHistoryIsNotWhole_()) {
            exporterLogger.error("Export refused: {}; nothing was exported", {pub(*partial)});
            throw std::runtime_error(*partial);
        }
    }
    // An empty password counts as none here, yet it is still passed on as present when plain
    // exports are allowed.
    const bool passwordCounts = password && !password->empty();
    if (!passwordCounts && !plainExportAllowed()) throw ExportError(ExportError::Code::plainNotAllowed);

    // The list is taken once, so the total that progress reports stays fixed while the loop waits
    // between clips.
    const std::vector<HistoryExportRow> rows = source_.exportRows();
    const std::filesystem::path staging = stagingDirectory_ ? *stagingDirectory_ : ScratchPaths::exportStaging();
    const Date exportedAt = Date::fromTimePoint(clock_.wallNow());
    auto opening = ExportSink::open(background_, std::move(destination), std::move(password), generator_,
                                    exportedAt, passwordKDF_, staging);
    std::unique_ptr<ExportSink> sink = co_await std::move(opening);

    HistoryExportSummary summary;
    // Errors are kept here because a catch block cannot co_await, and the sink's cancel has to be
    // awaited before the error goes on.
    std::exception_ptr failure;
    const auto total = static_cast<std::int64_t>(rows.size());
    for (std::int64_t position = 0; position < total; ++position) {
        // There is no look after the last clip, so a cancellation arriving then no longer stops
        // the finish.
        if (cancellation.isCancelled()) {
            failure = std::make_exception_ptr(CancelledError());
            break;
        }
        const HistoryExportRow& row = rows[static_cast<std::size_t>(position)];
        std::optional<ClipboardData> clip;
        try {
            auto reading = source_.exportPayload(row.id);
            clip = co_await std::move(reading);
        } catch (const std::bad_alloc&) {
            // Running out of memory says nothing about this clip, so it ends the export. This
            // handler must stand before the std::exception one, which would otherwise catch it and
            // count the clip as unreadable.
            failure = std::current_exception();
            break;
        } catch (const std::exception&) {
            exporterLogger.error("Left clip {} out of the export: its payload does not read ({})",
                                 {pub(row.id), pub(currentExceptionTypeName())});
        }
        if (clip) {
            ExportItem exported = item(row, *clip, exportedAt);
            // The item holds its own copy of the content, so the payload is released before the
            // wait for the append.
            clip.reset();
            try {
                auto appending = sink->append(std::move(exported));
                co_await std::move(appending);
            } catch (...) {
                // Cancels the writer below, then rethrows.
                failure = std::current_exception();
                break;
            }
            // Counted only once the append has completed. On success, exported and unreadable add
            // up to the number of rows.
            ++summary.exported;
        } else {
            ++summary.unreadable;
        }
        // Unreadable clips advance progress too: with three rows, the calls are (1, 3), (2, 3) and
        // (3, 3).
        if (progress) progress(position + 1, total);
    }

    // An empty history skips the loop and still finishes an archive.
    if (!failure) {
        try {
            auto finishing = sink->finish();
            co_await std::move(finishing);
        } catch (...) {
            // The writer is spent; its cancel below does nothing. Rethrown below.
            failure = std::current_exception();
        }
    }
    if (failure) {
        auto cancelling = sink->cancel();
        co_await std::move(cancelling);
        std::rethrow_exception(failure);
    }
    co_return summary;
}

std::string HistoryExporter::appGenerator() {
    // The same version and build that About shows.
    return generatorText(BuildIdentity::version(), BuildIdentity::buildText());
}

std::string HistoryExporter::generatorText(std::optional<std::string_view> version,
                                           std::optional<std::string_view> build) {
    // Missing and empty parts read alike: version "2.1" without a build gives "Velmora 2.1
    // (unknown)".
    const auto part = [](std::optional<std::string_view> value) {
        return value && !value->empty() ? std::string(*value) : std::string("unknown");
    };
    return "Velmora " + part(version) + " (" + part(build) + ")";
}

// A row without a kind is exported as "captured".
ExportItem HistoryExporter::item(const HistoryExportRow& row, const ClipboardData& clip, Date exportedAt) {
    // A creation date that is no instant at all is the export's.
    ExportItem out(row.id, row.kind == ClipboardItemKind::authored ? "authored" : "captured",
                   exportedDate(row.createdAt).value_or(ExportDates::wholeMilliseconds(exportedAt)), row.pinned);
    out.pinnedAt = exportedDate(row.pinnedAt);
    out.modifiedAt = exportedDate(row.modifiedAt);
    // The row's text wins and the payload's fills the gap, as for unloaded rows, which carry none
    // of these three. Presence decides, so an empty title on the row still wins.
    out.title = row.title ? row.title : clip.title;
    out.linkTitle = row.linkTitle ? row.linkTitle : clip.linkTitle;
    out.note = row.note ? row.note : clip.note;
    out.category = row.category;
    out.sourceApp = row.sourceApp;
    // An unset flag and an explicit false both leave the item's field untouched.
    if (clip.hasSensitiveData == true) out.secret = true;
    out.text = clip.text;
    out.rtf = clip.rtf;
    out.html = clip.html;
    out.url = clip.url;
    if (clip.image) out.image = ExportImage{imageExtension(*clip.image, clip.imageFormatRaw), *clip.image};
    if (clip.fileURLs && !clip.fileURLs->empty()) {
        std::vector<ExportFile> files;
        files.reserve(clip.fileURLs->size());
        for (const auto& url : *clip.fileURLs) {
            std::string path = exportedFilePath(url);
            // Braced initializers are evaluated left to right, so the name is taken from the path
            // before the path is moved away.
            files.push_back(ExportFile{exportedFileName(path), std::move(path)});
        }
        out.files = std::move(files);
    }
    return out;
}

std::string HistoryExporter::imageExtension(std::span<const std::uint8_t> bytes,
                                            const std::optional<std::string>& declared) {
    // The declared format is returned as it stands, without comparing it to the bytes.
    if (declared && !declared->empty()) return *declared;
    const auto starts = [&bytes](std::initializer_list<std::uint8_t> magic) {
        // Content shorter than the signature cannot match, and stopping here keeps the indexing in
        // range.
        if (bytes.size() < magic.size()) return false;
        std::size_t index = 0;
        for (std::uint8_t byte : magic) {
            if (bytes[index++] != byte) return false;
        }
        return true;
    };
    if (starts({0x89, 0x50, 0x4E, 0x47})) return "png";
    if (starts({0xFF, 0xD8, 0xFF})) return "jpeg";
    if (starts({0x47, 0x49, 0x46})) return "gif";
    // TIFF has two signatures, one for each byte order.
    if (starts({0x49, 0x49, 0x2A, 0x00}) || starts({0x4D, 0x4D, 0x00, 0x2A})) return "tiff";
    // The marker sits after a four-byte size field, hence offsets 4 to 7.
    if (bytes.size() >= 12 && bytes[4] == 'f' && bytes[5] == 't' && bytes[6] == 'y' && bytes[7] == 'p') return "heic";
    return "tiff";
}

} // namespace velmora
