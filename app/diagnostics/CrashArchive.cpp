#include "app/diagnostics/CrashArchive.hpp"

#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"

#include <nlohmann/json.hpp>

namespace velmora {
namespace {

std::optional<std::int64_t> archivedOptionalInteger(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    if (!found->is_number_integer()) throw std::invalid_argument("not an integer");
    return found->get<std::int64_t>();
}

RetainedCrashReport archivedReport(const nlohmann::json& object) {
    RetainedCrashReport report;
    const auto& receivedAt = object.at("receivedAt");
    const auto date = Date::parseISO8601(receivedAt.get<std::string>());
    if (!date) throw std::invalid_argument("not a date");
    report.receivedAt = *date;
    report.applicationVersion = object.at("applicationVersion").get<std::string>();
    report.callStack = object.at("callStack").get<std::string>();
    const auto& truncated = object.at("isCallStackTruncated");
    if (!truncated.is_boolean()) throw std::invalid_argument("not a flag");
    report.isCallStackTruncated = truncated.get<bool>();
    report.exceptionType = archivedOptionalInteger(object, "exceptionType");
    report.exceptionCode = archivedOptionalInteger(object, "exceptionCode");
    report.signal = archivedOptionalInteger(object, "signal");
    return report;
}

} // namespace

std::vector<RetainedCrashReport> CrashArchive::load() const {
    std::error_code error;
    if (!std::filesystem::exists(url, error)) return {};
    try {
        const auto bytes = Files::readFile(url, largestArchiveBytes, Files::FollowSymlinks::yes);
        const auto document = nlohmann::json::parse(bytes.begin(), bytes.end());
        if (!document.is_array()) return {};
        std::vector<RetainedCrashReport> reports;
        reports.reserve(document.size());
        for (const auto& object : document) reports.push_back(archivedReport(object));
        return RetainedCrashReport::pruned(std::move(reports), RetainedCrashReport::retainedReportLimit);
    } catch (const FileError&) {
        return {};
    } catch (const nlohmann::json::exception&) {
        return {};
    } catch (const std::invalid_argument&) {
        return {};
    }
}

void CrashArchive::append(const std::vector<RetainedCrashReport>& reports) const {
    if (reports.empty()) return;
    auto all = load();
    all.insert(all.end(), reports.begin(), reports.end());
    const auto kept = RetainedCrashReport::pruned(std::move(all), RetainedCrashReport::retainedReportLimit);
    try {
        std::filesystem::create_directories(url.parent_path());
        nlohmann::json document = nlohmann::json::array();
        for (const auto& report : kept) {
            nlohmann::json object = {
                {"applicationVersion", report.applicationVersion},
                {"callStack", report.callStack},
                {"isCallStackTruncated", report.isCallStackTruncated},
                {"receivedAt", report.receivedAt.iso8601String()},
            };
            if (report.exceptionCode) object["exceptionCode"] = *report.exceptionCode;
            if (report.exceptionType) object["exceptionType"] = *report.exceptionType;
            if (report.signal) object["signal"] = *report.signal;
            document.push_back(std::move(object));
        }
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
