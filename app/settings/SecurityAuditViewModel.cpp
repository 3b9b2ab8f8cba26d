/*
 * Holds the state behind an audit log viewer: it loads a date range, decodes further pages on
 * demand, checks the signature chain and exports to a file. The slow work runs in helper
 * coroutines that never see the model; they hand back plain results, with exceptions turned into
 * text or an empty optional. The spawned task then returns to the main executor, tests that the
 * model still exists, writes the result and announces it. Load and export share isLoading_, so
 * neither starts while the other runs. Paging and the chain check have their own state and can
 * overlap with them.
 */
#include "app/settings/SecurityAuditViewModel.hpp"

#include "app/security/audit/AuditEventIndex.hpp"
#include "app/security/audit/AuditExportOptions.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/Task.hpp"

#include <algorithm>
#include <ctime>
#include <exception>
#include <iterator>
#include <stdexcept>

namespace velmora {

namespace {

constexpr const char* noLoggerMessage = "The audit log isn't available in this build.";

// Seven calendar days of the local calendar before `moment`; the moment itself if that cannot be worked out.
Date sevenCalendarDaysBefore(std::chrono::system_clock::time_point moment) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return Date::fromTimePoint(moment);
    // The day may drop to zero or below; mktime normalises it. On 3 March of a common year the
    // field becomes -4, which mktime turns into 24 February.
    local.tm_mday -= 7;
    // Lets mktime work out daylight saving for the earlier day. Keeping the flag of the later day
    // would move the result by an hour when the clocks changed in between.
    local.tm_isdst = -1;
    const std::time_t earlier = std::mktime(&local);
    if (earlier == static_cast<std::time_t>(-1)) return Date::fromTimePoint(moment);
    // std::tm holds whole seconds only, so the remainder is carried over by hand: 10:15:30.250
    // becomes 10:15:30 a week earlier, and the .250 is added back.
    const auto fraction = moment - std::chrono::system_clock::from_time_t(seconds);
    return Date::fromTimePoint(std::chrono::system_clock::from_time_t(earlier) + fraction);
}

std::string messageOf(const std::exception& error) { return error.what(); }

// When error is set, pages is still as default-built, because it is assigned only after a read
// that succeeded.
struct AuditLoadResult {
    AuditEventPages pages;
    std::optional<std::string> error;
};

// Catches the read's exceptions so that the awaiting task still reaches finishLoad. Were one to
// escape, isLoading_ would stay true and later loads and exports would return at once. The logger
// is taken by value, so the coroutine keeps it alive across its suspension.
Task<AuditLoadResult> readAuditRange(std::shared_ptr<SecurityAuditLogger> logger, Date from, Date to,
                                     Executor* helpers) {
    AuditLoadResult result;
    try {
        Task<AuditEventPages> read = logger->pageAuditEvents(from, to, SecurityAuditViewModel::pageSize, helpers);
        result.pages = co_await std::move(read);
    } catch (const std::exception& error) {
        result.error = messageOf(error);
    }
    co_return result;
}

struct AuditPageResult {
    AuditEventIndex::Page page;
    std::optional<std::string> error;
};

// Runs on the background executor or, without one, directly on main, so it uses only its arguments
// and no model state.
AuditPageResult decodeAuditPage(const AuditEventIndex& index, std::size_t position) {
    AuditPageResult result;
    try {
        result.page = index.page(position, SecurityAuditViewModel::pageSize);
    } catch (const std::exception& error) {
        result.error = messageOf(error);
    }
    // Entries that cannot be read shorten the page instead of failing it; the log gets just their
    // number.
    if (result.page.skipped > 0) {
        Logger("SecurityAuditView").notice("Left out {} audit entries that could not be read", {pub(result.page.skipped)});
    }
    return result;
}

// file and error can both be set: the file was written, but the check after it threw. checked
// means the check was attempted, not that it succeeded, so read it together with error.
struct AuditExportRun {
    std::optional<std::filesystem::path> file;
    std::optional<std::string> error;
    std::vector<AuditIntegrityReport> reports;
    bool checked = false;
};

Task<AuditExportRun> runAuditExport(std::shared_ptr<SecurityAuditLogger> logger, Date from, Date to,
                                    AuditExportFormat format, AuditExportOptions options) {
    AuditExportRun run;
    try {
        // The CSV call takes no options. For that format they only decide whether the check below
        // runs.
        if (format == AuditExportFormat::csv) {
            Task<std::filesystem::path> written = logger->exportAuditLogsAsCSV(from, to);
            run.file = co_await std::move(written);
        } else {
            Task<std::filesystem::path> written = logger->exportAuditLogs(from, to, options);
            run.file = co_await std::move(written);
        }
    } catch (const std::exception& error) {
        run.error = messageOf(error);
        // A failed export ends here with checked still false, so no integrity result is shown for
        // a file that was not written.
        co_return run;
    }
    // Either option is enough, and both lead to the same full check, which runs once.
    if (options.includeIntegrityReport || options.validateSignatures) {
        // The check of every file runs on the audit queue, never on main.
        Task<std::vector<AuditIntegrityReport>> check = logger->fullIntegrityReport();
        try {
            run.reports = co_await std::move(check);
        } catch (const std::exception& error) {
            // The file is written; the check that follows could not run.
            run.error = messageOf(error);
        }
        run.checked = true;
    }
    co_return run;
}

// An empty optional means that the check could not run, which startChainCheck shows as
// unavailable. A broken chain is an ordinary result and comes back as reports that are not valid.
Task<std::optional<std::vector<AuditIntegrityReport>>> checkAuditChain(std::shared_ptr<SecurityAuditLogger> logger) {
    try {
        Task<std::vector<AuditIntegrityReport>> check = logger->fullIntegrityReport();
        std::vector<AuditIntegrityReport> reports = co_await std::move(check);
        co_return reports;
    } catch (const std::exception& error) {
        Logger("SecurityAuditView").error("The audit chain could not be checked: {}", {pub(messageOf(error))});
    }
    co_return std::nullopt;
}

std::string isoText(Date date) { return date.iso8601String(); }

} // namespace

SecurityAuditViewModel::SecurityAuditViewModel(Environment environment) : environment_(std::move(environment)) {
    // Both pointers are dereferenced later without a test, so they are required here. The logger
    // and the background executor may be null: the first turns load and export into an error
    // message, the second moves page decoding to main.
    if (!environment_.main || !environment_.clock) {
        throw std::invalid_argument("SecurityAuditViewModel needs the main executor and the clock");
    }
    // One clock reading serves both ends, so the default range does not depend on time passing
    // between two readings.
    const auto now = environment_.clock->wallNow();
    endDate_ = Date::fromTimePoint(now);
    startDate_ = sevenCalendarDaysBefore(now);
    if (!environment_.logger) logger_.error("No audit logger was given: the viewer can neither load nor export");
    if (!environment_.background) logger_.error("No background executor was given: pages after the first are decoded on main");
}

SecurityAuditViewModel::~SecurityAuditViewModel() { *alive_ = false; }

void SecurityAuditViewModel::announce() {
    if (changed_) changed_();
}

void SecurityAuditViewModel::appeared() {
    // The check of the whole chain starts once the first page is in, so the two do not share the
    // cores while the list is still empty; it shows as under way from the start.
    if (chainState_ != ChainState::checking) {
        chainState_ = ChainState::checking;
        chainCheckAfterLoad_ = true;
    }
    load();
}

// Changing a date does not reload. The next load or export uses it, while one already running
// keeps the dates it was given by value.
void SecurityAuditViewModel::setStartDate(Date date) {
    startDate_ = date;
    announce();
}

void SecurityAuditViewModel::setEndDate(Date date) {
    endDate_ = date;
    announce();
}

void SecurityAuditViewModel::setIncludeIntegrityReport(bool on) {
    includeIntegrityReport_ = on;
    announce();
}

void SecurityAuditViewModel::setValidateSignatures(bool on) {
    validateSignatures_ = on;
    announce();
}

void SecurityAuditViewModel::setExportFormat(AuditExportFormat format) {
    // runAuditExport treats whatever is not CSV as JSON, so another value let through here would
    // produce a JSON file under the wrong choice.
    if (format != AuditExportFormat::json && format != AuditExportFormat::csv) {
        logger_.error("The viewer exports JSON or CSV only; kept the format chosen before");
        return;
    }
    exportFormat_ = format;
    announce();
}

// Without a policy source the answer is true. With one, allowAuditExport counts only while the
// policy is enabled: isEnabled false gives false whatever the other field holds.
bool SecurityAuditViewModel::exportDisabledByPolicy() const {
    if (!environment_.exportPolicy) return true;
    const AdminAuditExportPolicy policy = environment_.exportPolicy();
    return policy.isEnabled && !policy.allowAuditExport;
}

void SecurityAuditViewModel::load() {
    if (isLoading_) return;
    isLoading_ = true;
    errorMessage_.reset();
    announce();
    if (!environment_.logger) {
        // Goes through finishLoad rather than returning directly, so that isLoading_ is cleared
        // and a waiting chain check still gets its turn.
        finishLoad(nullptr, {}, 0, std::string(noLoggerMessage));
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    Executor& main = *environment_.main;
    // The lambda captures nothing and gets everything as arguments, which are kept in the
    // coroutine frame. Captures would live in the closure, which is destroyed when this function
    // returns, while the task may still be suspended.
    auto run = [](SecurityAuditViewModel* model, std::weak_ptr<bool> alive, Executor& main, Executor* helpers,
                  std::shared_ptr<SecurityAuditLogger> logger, Date from, Date to) -> Task<void> {
        Task<AuditLoadResult> read = readAuditRange(std::move(logger), from, to, helpers);
        AuditLoadResult result = co_await std::move(read);
        co_await resumeOn(main);
        // The model is a raw pointer and may be gone after the awaits; the weak pointer expires
        // with its alive_. The test has to follow the return to main, so that no other
        // main-executor work can come between it and the write.
        if (!alive.lock()) co_return;
        model->finishLoad(std::move(result.pages.index), std::move(result.pages.first.events), result.pages.first.next,
                          std::move(result.error));
    };
    spawn(main, run(this, alive, main, environment_.background, environment_.logger, startDate_, endDate_));
}

void SecurityAuditViewModel::finishLoad(std::shared_ptr<const AuditEventIndex> index,
                                        std::vector<SecurityAuditEvent> firstPage, std::size_t next,
                                        std::optional<std::string> error) {
    if (error) {
        // The earlier events stay, and so does their index for the pages still to come.
        errorMessage_ = std::move(error);
    } else {
        // Events, index and position describe one load and must change together. The new
        // generation makes addPage drop a page still being decoded for the old list; since that
        // dropped page will not clear fetchingMore_, it is cleared here. After a failed load the
        // generation stays, and such a page is still accepted.
        events_ = std::move(firstPage);
        index_ = std::move(index);
        nextEntry_ = next;
        fetchingMore_ = false;
        ++eventsGeneration_;
    }
    isLoading_ = false;
    // Runs after failed loads too, as the chain check does not depend on the loaded events.
    if (chainCheckAfterLoad_) {
        chainCheckAfterLoad_ = false;
        startChainCheck();
    }
    announce();
}

// nextEntry_ is a position in the index. With 500 entries, 499 still gives true and 500 gives
// false; without an index, as before the first successful load, the answer is false.
bool SecurityAuditViewModel::hasMoreEvents() const { return index_ && nextEntry_ < index_->size(); }

void SecurityAuditViewModel::fetchMoreEvents() {
    // nextEntry_ moves on only in addPage, so a second fetch started before then would decode the
    // same page and append it twice.
    if (fetchingMore_ || !hasMoreEvents()) return;
    fetchingMore_ = true;
    const std::uint64_t generation = eventsGeneration_;
    if (!environment_.background) {
        // With no background executor the page is added before this call returns, so the
        // generation still matches and addPage clears fetchingMore_.
        AuditPageResult result = decodeAuditPage(*index_, nextEntry_);
        addPage(generation, std::move(result.page.events), result.page.next, std::move(result.error));
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    auto run = [](SecurityAuditViewModel* model, std::weak_ptr<bool> alive, Executor& main, Executor& background,
                  std::shared_ptr<const AuditEventIndex> index, std::size_t position,
                  std::uint64_t generation) -> Task<void> {
        // The task holds its own shared pointer to the index, so a load that replaces index_
        // meanwhile does not free the one being read here.
        co_await resumeOn(background);
        AuditPageResult result = decodeAuditPage(*index, position);
        co_await resumeOn(main);
        if (!alive.lock()) co_return;
        model->addPage(generation, std::move(result.page.events), result.page.next, std::move(result.error));
    };
    spawn(*environment_.main,
          run(this, alive, *environment_.main, *environment_.background, index_, nextEntry_, generation));
}

void SecurityAuditViewModel::addPage(std::uint64_t generation, std::vector<SecurityAuditEvent> events,
                                     std::size_t next, std::optional<std::string> error) {
    // A load replaced the events while this page was decoded: it belongs to the old ones.
    if (generation != eventsGeneration_) return;
    // Cleared only after the generation test: for an outdated page the flag may already belong to
    // a fetch for the new list.
    fetchingMore_ = false;
    // On an error nextEntry_ stays where it was, so the next fetch tries the same page again.
    if (error) {
        errorMessage_ = std::move(error);
    } else {
        events_.insert(events_.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
        nextEntry_ = next;
    }
    announce();
}

void SecurityAuditViewModel::verifyChain() {
    if (chainState_ == ChainState::checking) return;
    startChainCheck();
}

// Does not test for a running check, because finishLoad calls it with the state already at
// checking. verifyChain makes that test for its own callers.
void SecurityAuditViewModel::startChainCheck() {
    if (!environment_.logger) {
        chainState_ = ChainState::unavailable;
        announce();
        return;
    }
    chainState_ = ChainState::checking;
    announce();
    std::weak_ptr<bool> alive = alive_;
    Executor& main = *environment_.main;
    auto run = [](SecurityAuditViewModel* model, std::weak_ptr<bool> alive, Executor& main,
                  std::shared_ptr<SecurityAuditLogger> logger) -> Task<void> {
        Task<std::optional<std::vector<AuditIntegrityReport>>> check = checkAuditChain(std::move(logger));
        std::optional<std::vector<AuditIntegrityReport>> reports = co_await std::move(check);
        co_await resumeOn(main);
        if (!alive.lock()) co_return;
        if (!reports) {
            model->chainState_ = ChainState::unavailable;
            model->chainReports_.clear();
        } else {
            // One invalid report is enough for broken. The full list is kept either way, since
            // chainStatusText takes its counts from it.
            const bool broken = std::any_of(reports->begin(), reports->end(),
                                            [](const AuditIntegrityReport& report) { return !report.isValid; });
            model->chainState_ = broken ? ChainState::broken : ChainState::intact;
            model->chainReports_ = std::move(*reports);
        }
        model->announce();
    };
    spawn(main, run(this, alive, main, environment_.logger));
}

void SecurityAuditViewModel::exportLogs() {
    if (isLoading_) return;
    if (exportDisabledByPolicy() && !environment_.exportPolicy) {
        errorMessage_ = "Audit export failed: Audit export is disabled by admin policy.";
        announce();
        return;
    }
    isLoading_ = true;
    errorMessage_.reset();
    exportIntegritySummary_.reset();
    integrityReports_.clear();
    announce();
    if (!environment_.logger) {
        errorMessage_ = noLoggerMessage;
        isLoading_ = false;
        announce();
        return;
    }
    // Copied now, so switching an option during the export does not affect the run under way.
    const AuditExportOptions options{includeIntegrityReport_, validateSignatures_};
    std::weak_ptr<bool> alive = alive_;
    Executor& main = *environment_.main;
    auto run = [](SecurityAuditViewModel* model, std::weak_ptr<bool> alive, Executor& main,
                  std::shared_ptr<SecurityAuditLogger> logger, Date from, Date to, AuditExportFormat format,
                  AuditExportOptions options) -> Task<void> {
        Task<AuditExportRun> exporting = runAuditExport(std::move(logger), from, to, format, options);
        AuditExportRun result = co_await std::move(exporting);
        co_await resumeOn(main);
        if (!alive.lock()) co_return;
        // Replaced only when a file was written; a failed export leaves the earlier value in
        // place.
        if (result.file) model->exportURL_ = std::move(result.file);
        if (result.error) model->errorMessage_ = std::move(result.error);
        // checked is also true when the check threw and left no reports. Without the error test,
        // that would be summed up as "Integrity check passed for 0 checks".
        if (result.checked && !model->errorMessage_) {
            model->integrityReports_ = std::move(result.reports);
            model->exportIntegritySummary_ = integritySummary(model->integrityReports_);
        }
        model->isLoading_ = false;
        model->announce();
    };
    spawn(main, run(this, alive, main, environment_.logger, startDate_, endDate_, exportFormat_, options));
}

std::optional<std::string> SecurityAuditViewModel::exportedText() const {
    if (!exportURL_) return std::nullopt;
    return "Exported: " + exportURL_->filename().string();
}

// Entries of invalid files are counted too: three reports with 10, 20 and 5 entries, one of them
// invalid, give 2/3 files valid and 35 total entries. No line is given while there are no reports.
std::optional<std::string> SecurityAuditViewModel::integrityCountsLine() const {
    if (integrityReports_.empty()) return std::nullopt;
    std::int64_t valid = 0;
    std::int64_t entries = 0;
    for (const auto& report : integrityReports_) {
        if (report.isValid) ++valid;
        entries += report.totalEntries;
    }
    return std::to_string(valid) + "/" + std::to_string(integrityReports_.size()) + " log files valid \u2022 " +
           std::to_string(entries) + " total entries";
}

// Three reports with one invalid give "Integrity issues detected in 1 of 3 checks". The text ends
// without a full stop, so chainStatusText adds one where it builds a sentence.
std::string SecurityAuditViewModel::integritySummary(const std::vector<AuditIntegrityReport>& reports) {
    const auto failing = std::count_if(reports.begin(), reports.end(),
                                       [](const AuditIntegrityReport& report) { return !report.isValid; });
    if (failing > 0) {
        return "Integrity issues detected in " + std::to_string(failing) + " of " + std::to_string(reports.size()) +
               " checks";
    }
    return "Integrity check passed for " + std::to_string(reports.size()) + " checks";
}

std::optional<std::string> SecurityAuditViewModel::chainStatusText() const {
    switch (chainState_) {
    case ChainState::notChecked:
        return std::nullopt;
    case ChainState::checking:
        return std::string(verifyingText);
    case ChainState::intact:
        return integritySummary(chainReports_);
    case ChainState::broken:
        return std::string(brokenChainHeadline) + ": " + integritySummary(chainReports_) + ".";
    case ChainState::unavailable:
        return std::string("The audit log\u2019s signatures couldn\u2019t be checked.");
    }
    return std::nullopt;
}

std::string SecurityAuditViewModel::headingOf(const SecurityAuditEvent& event) {
    return std::string(SecurityAuditEvent::rawValue(event.type)) + " \u2022 " +
           std::string(SecurityAuditEvent::rawValue(event.severity));
}

std::string SecurityAuditViewModel::detailsLineOf(const SecurityAuditEvent& event) {
    std::vector<std::string> entries;
    entries.reserve(event.details.size());
    for (const auto& [key, value] : event.details) entries.push_back(key + ": " + value);
    // Sorting the finished "key: value" texts makes the line independent of the container's order:
    // user: a and app: b always read app first. An event without details gives an empty line.
    std::sort(entries.begin(), entries.end());
    std::string line;
    for (const auto& entry : entries) {
        if (!line.empty()) line += " \u2022 ";
        line += entry;
    }
    return line;
}

SecurityAuditViewModel::EventRow SecurityAuditViewModel::row(std::size_t index) const {
    // at() throws std::out_of_range for an index past the loaded events, so callers must take the
    // index from the current list, which a load can shorten.
    const SecurityAuditEvent& shown = events_.at(index);
    EventRow texts;
    texts.heading = headingOf(shown);
    // The formatter is optional; without one the timestamp is shown as ISO 8601 text.
    texts.timestamp = environment_.formatDateTime ? environment_.formatDateTime(shown.timestamp) : isoText(shown.timestamp);
    texts.details = detailsLineOf(shown);
    return texts;
}

} // namespace velmora
