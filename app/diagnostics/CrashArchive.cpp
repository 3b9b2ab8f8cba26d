/*
 * Keeps the retained crash reports by reading the whole file, changing the list in memory and
 * writing it all back. append() builds on load(), and both prune to the same limit, so the file
 * does not grow with each crash. Two appends must not overlap, since each write replaces the whole
 * file.
 */
#include "app/diagnostics/CrashArchive.hpp"

#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"

#include <nlohmann/json.hpp>

namespace velmora {
std::vector<RetainedCrashReport> CrashArchive::load() const {
    std::error_code error;
    if (!std::filesystem::exists(url, error)) return {};
    try {
        const auto bytes = Files::readFile(url, largestArchiveBytes, Files::FollowSymlinks::yes);
        const auto document = nlohmann::json::parse(bytes.begin(), bytes.end());
        if (!document.is_array()) return {};
        std::vector<RetainedCrashReport> reports;
        reports.reserve(document.size());
        // One element that fails to decode throws out of the loop, so the reports decoded before
        // it are dropped too. A following append() then starts from an empty list.
        for (const auto& object : document) reports.push_back(RetainedCrashReport::fromJSONObject(object));
        return RetainedCrashReport::pruned(std::move(reports), RetainedCrashReport::retainedReportLimit);
    } catch (const FileError&) {
        return {};
    } catch (const nlohmann::json::exception&) {
        return {};
    } catch (const RetainedCrashReport::JSONFieldError&) {
        return {};
    }
}

void CrashArchive::append(const std::vector<RetainedCrashReport>& reports) const {
    if (reports.empty()) return;
    auto all = load();
    // Old and new reports compete for the same places: 3 kept and 2 added make 5, which pruning
    // cuts back to 3.
    all.insert(all.end(), reports.begin(), reports.end());
    const auto kept = RetainedCrashReport::pruned(std::move(all), RetainedCrashReport::retainedReportLimit);
    try {
        std::filesystem::create_directories(url.parent_path());
        nlohmann::json document = nlohmann::json::array();
        for (const auto& report : kept) document.push_back(report.jsonObject());
        const FoundationJSONWriter writer({.sortedKeys = true, .prettyPrinted = true});
        Files::atomicWrite(url, writer.write(document));
    } catch (...) {
        logger.error("Could not write the crash archive ({}).", {pub(currentExceptionTypeName())});
    }
}

void CrashArchive::clear() const {
    std::error_code ignored;
    std::filesystem::remove(url, ignored);
}

std::optional<std::vector<DiagnosticsCrashEntry>> CrashArchiveReportReader::load() { return archive_.load(); }

} // namespace velmora
