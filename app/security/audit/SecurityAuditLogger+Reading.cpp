/*
 * Reads audit events for a date range and writes them as JSON or CSV, keeping file access on the
 * audit queue. Blocking methods enter that queue with sync and Task methods hop onto it, and both
 * end in the same methods named OnQueue, which must run there. Stored files become index parts,
 * and the parts form one index that yields the full list or a first page. The Task exports ask for
 * authorisation first and log the export once the file is written.
 */
#include "app/security/audit/SecurityAuditLogger.hpp"

#include "app/security/audit/AuditError.hpp"
#include "app/security/audit/AuditExport.hpp"
#include "app/security/audit/AuditLogExportFiles.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

std::string exportStem(Date moment) {
    // Rounds down to whole seconds, so 1700000000.9 gives "audit_export_1700000000". Exports
    // within the same second share this stem and are told apart by writeUnique.
    return "audit_export_" + std::to_string(static_cast<std::int64_t>(std::floor(moment.timeIntervalSince1970())));
}

// Runs `work` on the audit queue for a logger that may be gone by then.
template <typename Result>
Task<Result> onAuditQueue(std::weak_ptr<SecurityAuditLogger> weak, SerialQueue& queue,
                          std::function<Result(SecurityAuditLogger&)> work) {
    // The queue is reached through its own reference, without the logger, so it must outlive a
    // waiting task.
    co_await resumeOn(queue);
    // Locked after the hop, so that a waiting task does not keep the logger alive. Once locked,
    // the pointer holds it until the work is done.
    const auto self = weak.lock();
    if (!self) throw AuditError::exportFailed("Logger deallocated");
    co_return work(*self);
}

} // namespace

std::vector<SecurityAuditEvent> SecurityAuditLogger::readAuditEvents(Date from, Date to) {
    // Capturing by reference works because sync returns only after the work has run. Calling this
    // from the audit queue itself would make the queue wait for itself.
    return environment_.auditQueue.sync([&] { return readOnQueue(from, to); });
}

std::shared_ptr<const AuditEventIndex> SecurityAuditLogger::indexOnQueue(Date from, Date to) {
    // Refused before any file is read. Equal dates are accepted.
    if (from > to) throw AuditError::invalidDateRange();
    std::vector<AuditEventIndex::Part> parts;
    for (auto& stored : readStoredFilesOnQueue(from, to)) {
        // One unreadable file fails the whole read, so a caller never takes a partial list for a
        // complete one.
        if (stored.failure) std::rethrow_exception(stored.failure);
        parts.push_back(AuditEventIndex::indexFile(from, to, auditFileText(stored.path, std::move(stored.bytes))));
    }
    return std::make_shared<const AuditEventIndex>(from, to, std::move(parts));
}

std::vector<SecurityAuditEvent> SecurityAuditLogger::readOnQueue(Date from, Date to) {
    return indexOnQueue(from, to)->allEvents();
}

Task<std::vector<SecurityAuditEvent>> SecurityAuditLogger::fetchAuditEvents(Date from, Date to) {
    // The dates are captured by value because the work runs after this call may have returned.
    return onAuditQueue<std::vector<SecurityAuditEvent>>(
        weak_from_this(), environment_.auditQueue,
        [from, to](SecurityAuditLogger& logger) { return logger.readOnQueue(from, to); });
}

Task<AuditEventPages> SecurityAuditLogger::pageAuditEvents(Date from, Date to, std::size_t firstPageSize,
                                                           Executor* helpers) {
    // With helpers only the reading occupies the audit queue. Without them indexing runs there
    // too, and other audit work waits for it.
    if (helpers) return pageOnHelpers(weak_from_this(), environment_.auditQueue, *helpers, from, to, firstPageSize);
    return onAuditQueue<AuditEventPages>(weak_from_this(), environment_.auditQueue,
                                         [from, to, firstPageSize](SecurityAuditLogger& logger) {
                                             AuditEventPages pages;
                                             pages.index = logger.indexOnQueue(from, to);
                                             pages.first = pages.index->page(0, firstPageSize);
                                             return pages;
                                         });
}

Task<AuditEventPages> SecurityAuditLogger::pageOnHelpers(std::weak_ptr<SecurityAuditLogger> weak, SerialQueue& queue,
                                                         Executor& helpers, Date from, Date to,
                                                         std::size_t firstPageSize) {
    // Reading stays on the audit queue, so no line is seen half written; inflating and indexing
    // the bytes read need nothing of the logger.
    Task<std::vector<StoredAuditFile>> reading = onAuditQueue<std::vector<StoredAuditFile>>(
        weak, queue, [from, to](SecurityAuditLogger& logger) { return logger.readStoredFilesOnQueue(from, to); });
    std::vector<StoredAuditFile> files = co_await std::move(reading);
    // Off the audit queue before waiting for the files, so that neither the waiting nor what
    // follows it queues behind the logger's other work (a chain check takes a while).
    co_await resumeOn(helpers);
    // Captures nothing and takes its arguments by value, so they live in the coroutine frame.
    // Captures would live in the lambda object, which a running task may outlast.
    auto indexStored = [](StoredAuditFile stored, Date start, Date end) -> Task<AuditEventIndex::Part> {
        // Thrown inside the task, so the failure surfaces where its handle is awaited below.
        if (stored.failure) std::rethrow_exception(stored.failure);
        co_return AuditEventIndex::indexFile(start, end, auditFileText(stored.path, std::move(stored.bytes)));
    };
    std::vector<JoinHandle<AuditEventIndex::Part>> indexing;
    indexing.reserve(files.size());
    for (auto& file : files) indexing.push_back(spawn(helpers, indexStored(std::move(file), from, to)));
    std::vector<AuditEventIndex::Part> parts;
    parts.reserve(indexing.size());
    std::exception_ptr failure;
    // Awaiting in listing order keeps the parts in file order, as in indexOnQueue, even when a
    // later file finishes first. If the second of three files fails, the third is still awaited
    // before the error is rethrown.
    for (auto& handle : indexing) {
        try {
            AuditEventIndex::Part part = co_await handle;
            parts.push_back(std::move(part));
        } catch (const std::exception&) {
            // Every file is waited for; the first failure in listing order is the one reported.
            if (!failure) failure = std::current_exception();
        }
    }
    // Rethrown before the index is built, so no index lacks a file.
    if (failure) std::rethrow_exception(failure);
    AuditEventPages pages;
    pages.index = std::make_shared<const AuditEventIndex>(from, to, std::move(parts));
    pages.first = pages.index->page(0, firstPageSize);
    co_return pages;
}

Task<std::vector<AuditIntegrityReport>> SecurityAuditLogger::fullIntegrityReport() {
    // Ends with AuditError::exportFailed if the logger is gone when its turn comes.
    return onAuditQueue<std::vector<AuditIntegrityReport>>(
        weak_from_this(), environment_.auditQueue, [](SecurityAuditLogger& logger) { return logger.fullReportOnQueue(); });
}

std::filesystem::path SecurityAuditLogger::createAuditExport(Date from, Date to, AuditExportOptions options) {
    return environment_.auditQueue.sync([&] { return jsonExportOnQueue(from, to, options); });
}

std::filesystem::path SecurityAuditLogger::createCSVExport(Date from, Date to) {
    return environment_.auditQueue.sync([&] { return csvExportOnQueue(from, to); });
}

std::filesystem::path SecurityAuditLogger::jsonExportOnQueue(Date from, Date to, AuditExportOptions options) {
    if (from > to) throw AuditError::invalidDateRange();
    // The name is fixed before the events are read, while exportDate is taken afterwards. After a
    // long read the date in the document can be later than the time in the name.
    const std::string stem = exportStem(now());
    AuditExport document;
    // Already on the audit queue, so it calls the OnQueue methods directly; readAuditEvents would
    // wait on the queue it runs on.
    document.events = readOnQueue(from, to);
    // Validation needs the reports even when they were not asked for. This condition is what makes
    // the dereference below valid.
    if (options.includeIntegrityReport || options.validateSignatures) document.integrityReports = fullReportOnQueue();
    document.validationPerformed = options.validateSignatures;
    if (options.validateSignatures) {
        document.integrityPassed = std::all_of(document.integrityReports->begin(), document.integrityReports->end(),
                                               [](const AuditIntegrityReport& report) { return report.isValid; });
        // A failed validation does not stop the export: the file is written with integrityPassed
        // false. When only the reports were requested, that field stays unset.
        if (!*document.integrityPassed) logger_.error("Audit export validation detected integrity issues");
    }
    document.exportDate = now();
    document.startDate = from;
    document.endDate = to;
    return AuditLogExportFiles::writeUnique(environment_.exportDirectory, stem, ".json", document.fileText());
}

std::filesystem::path SecurityAuditLogger::csvExportOnQueue(Date from, Date to) {
    if (from > to) throw AuditError::invalidDateRange();
    // The colon writes a detail as "action:audit_export", where AuditLogExporter would write
    // "action=audit_export".
    const std::string text = AuditLogExportFiles::csvText(readOnQueue(from, to), ":");
    const auto file = AuditLogExportFiles::writeUnique(environment_.exportDirectory, exportStem(now()), ".csv", text);
    logger_.info("Created CSV audit export at: {}", {pub(file.filename().string())});
    return file;
}

Task<std::filesystem::path> SecurityAuditLogger::exportAuditLogs(Date from, Date to, AuditExportOptions options) {
    return runExport("SecurityAuditLogger.exportAuditLogs", "json", [from, to, options](SecurityAuditLogger& logger) {
        return logger.jsonExportOnQueue(from, to, options);
    });
}

Task<std::filesystem::path> SecurityAuditLogger::exportAuditLogsAsCSV(Date from, Date to) {
    return runExport("SecurityAuditLogger.exportAuditLogsAsCSV", "csv",
                     [from, to](SecurityAuditLogger& logger) { return logger.csvExportOnQueue(from, to); });
}

Task<std::filesystem::path> SecurityAuditLogger::runExport(
    std::string source, std::string format, std::function<std::filesystem::path(SecurityAuditLogger&)> work) {
    // Parameters and locals live in the frame; `this` is not used after the
    // first suspension, since the logger may be gone by then.
    std::weak_ptr<SecurityAuditLogger> weak = weak_from_this();
    // The queue and the authoriser are taken from the logger before the first suspension. The
    // shared pointer keeps the authoriser alive while its answer is awaited.
    SerialQueue& queue = environment_.auditQueue;
    std::shared_ptr<AuditExportAuthorizing> authorizer = environment_.exportAuthorizer;
    // A refusal throws here, so no file is written and no export event is logged.
    co_await authorizer->authorize(source);
    auto location = co_await onAuditQueue<std::filesystem::path>(weak, queue, std::move(work));
    // The logger may have gone since the file was written. The location is still returned, as the
    // file exists either way.
    if (const auto self = weak.lock()) {
        self->logSecurityEvent(SecurityAuditEvent::EventType::complianceEvent,
                               {{"action", "audit_export"}, {"format", format}, {"source", source}});
    }
    co_return location;
}

} // namespace velmora
