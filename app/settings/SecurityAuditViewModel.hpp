#pragma once

#include "app/model/SecurityAuditEvent.hpp"
#include "app/security/audit/AuditExportFormat.hpp"
#include "app/security/audit/AuditExportPolicy.hpp"
#include "app/security/audit/AuditIntegrityReport.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class AuditEventIndex;
class Clock;
class Executor;
class SecurityAuditLogger;

// The rules of the security audit log viewer: the date range, the events of
// the last load, the
// check of the whole signed chain that runs off main each time the viewer
// opens and whose breakage is shown as a plain verdict, and the JSON and CSV
// exports. Each export goes through the logger's export authorisation (the
// administrator policy, then a fresh device-owner check where the policy asks
// for one); the integrity check after an export also runs off main.
//
// A load reads the range page by page and never on main: the files are read on
// the audit queue, then inflated and their lines ordered by timestamp on the
// background executor (several files at once), and the first page of events
// decoded there; each further page is decoded on the background executor when
// the list asks for it (`fetchMoreEvents`) and added to the events. Rows
// are formatted only when asked for (`row`), so a list of any length costs the
// view only the rows it draws. Main executor only; every change of what the
// viewer shows goes to `changed`.
class SecurityAuditViewModel {
public:
    static constexpr const char* policyDisabledText = "Audit export is disabled by enterprise admin policy";
    static constexpr const char* loadingText = "Loading audit events...";
    static constexpr const char* verifyingText = "Checking the audit log\u2019s signatures\u2026";
    static constexpr const char* brokenChainHeadline = "The audit log has been changed or damaged";

    // Events decoded at a time: the first page of a load, and each page after it.
    static constexpr std::size_t pageSize = 500;

    struct Environment {
        Executor* main = nullptr;
        const Clock* clock = nullptr;
        // None: every load and export fails with a message saying so.
        std::shared_ptr<SecurityAuditLogger> logger;
        // The administrator policy in force, read at every redraw. None: export is not allowed.
        std::function<AdminAuditExportPolicy()> exportPolicy;
        // The locale's date and time; a plain ISO 8601 text when none is given.
        std::function<std::string(Date)> formatDateTime;
        // Inflates and indexes the files of a load and decodes its pages. None: the audit queue
        // reads the first page, and the pages after it are decoded on main (logged).
        Executor* background = nullptr;
    };

    // One list row, its texts made when asked for.
    struct EventRow {
        std::string heading;   // "type • severity"
        std::string timestamp; // the locale's date and time
        std::string details;   // "a: 1 • b: 2"; empty without details
    };

    // The verdict on the whole chain, checked when the viewer opens.
    enum class ChainState { notChecked, checking, intact, broken, unavailable };

    // Throws std::invalid_argument without the main executor or the clock.
    explicit SecurityAuditViewModel(Environment environment);
    ~SecurityAuditViewModel();
    SecurityAuditViewModel(const SecurityAuditViewModel&) = delete;
    SecurityAuditViewModel& operator=(const SecurityAuditViewModel&) = delete;

    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    // The viewer came on screen: loads the range, then checks the chain (shown as under way at once).
    void appeared();
    void load();
    void exportLogs();
    void verifyChain();

    Date startDate() const { return startDate_; }
    Date endDate() const { return endDate_; }
    void setStartDate(Date date);
    void setEndDate(Date date);
    bool includeIntegrityReport() const { return includeIntegrityReport_; }
    bool validateSignatures() const { return validateSignatures_; }
    void setIncludeIntegrityReport(bool on);
    void setValidateSignatures(bool on);
    AuditExportFormat exportFormat() const { return exportFormat_; }
    // json or csv; any other format is refused (logged) and the choice stays.
    void setExportFormat(AuditExportFormat format);

    bool isLoading() const { return isLoading_; }
    bool exportDisabledByPolicy() const;
    bool canLoad() const { return !isLoading_; }
    bool canExport() const { return !isLoading_ && !exportDisabledByPolicy(); }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    const std::optional<std::filesystem::path>& exportURL() const { return exportURL_; }
    // "Exported: <name>" while an export's file is known.
    std::optional<std::string> exportedText() const;
    const std::optional<std::string>& exportIntegritySummary() const { return exportIntegritySummary_; }
    const std::vector<AuditIntegrityReport>& integrityReports() const { return integrityReports_; }
    // "<valid>/<all> log files valid • <entries> total entries"; none without reports.
    std::optional<std::string> integrityCountsLine() const;

    ChainState chainState() const { return chainState_; }
    const std::vector<AuditIntegrityReport>& chainReports() const { return chainReports_; }
    // The one line the viewer shows about the chain; none before a check.
    std::optional<std::string> chainStatusText() const;

    // The events decoded so far, oldest first; the first page once a load has finished.
    std::size_t eventCount() const { return events_.size(); }
    // Whether the range holds entries after the events decoded so far.
    bool hasMoreEvents() const;
    bool isFetchingMoreEvents() const { return fetchingMore_; }
    // Decodes the next page off main and adds its events; nothing while one is on its way or
    // without more. A page whose load has been replaced meanwhile is dropped.
    void fetchMoreEvents();
    // Goes up each time a load replaces the events (not when a page adds to them).
    std::uint64_t eventsGeneration() const { return eventsGeneration_; }
    const SecurityAuditEvent& event(std::size_t index) const { return events_.at(index); }
    EventRow row(std::size_t index) const;

    // The texts of one event's row.
    static std::string headingOf(const SecurityAuditEvent& event);
    static std::string detailsLineOf(const SecurityAuditEvent& event);
    // "Integrity check passed for N checks" or "Integrity issues detected in F of N checks".
    static std::string integritySummary(const std::vector<AuditIntegrityReport>& reports);

private:
    void announce();
    void startChainCheck();
    void finishLoad(std::shared_ptr<const AuditEventIndex> index, std::vector<SecurityAuditEvent> firstPage,
                    std::size_t next, std::optional<std::string> error);
    void addPage(std::uint64_t generation, std::vector<SecurityAuditEvent> events, std::size_t next,
                 std::optional<std::string> error);

    Environment environment_;
    Logger logger_{"SecurityAuditView"};
    std::function<void()> changed_;
    Date startDate_;
    Date endDate_;
    std::vector<SecurityAuditEvent> events_;
    // The last load's entries and where its next page starts.
    std::shared_ptr<const AuditEventIndex> index_;
    std::size_t nextEntry_ = 0;
    bool fetchingMore_ = false;
    std::uint64_t eventsGeneration_ = 0;
    bool isLoading_ = false;
    std::optional<std::string> errorMessage_;
    std::optional<std::filesystem::path> exportURL_;
    bool includeIntegrityReport_ = true;
    bool validateSignatures_ = true;
    std::optional<std::string> exportIntegritySummary_;
    std::vector<AuditIntegrityReport> integrityReports_;
    AuditExportFormat exportFormat_ = AuditExportFormat::json;
    ChainState chainState_ = ChainState::notChecked;
    bool chainCheckAfterLoad_ = false;
    std::vector<AuditIntegrityReport> chainReports_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
