/*
 * Writes the diagnostics document as indented JSON with sorted keys and reads such text back. make
 * limits the crash reports, encodedForDisplay builds the JSON from reports and snapshot, and
 * decode checks and converts field by field. Malformed JSON and missing or mistyped fields surface
 * as std::invalid_argument, with the key named where there is one. The snapshot's keys are spelled
 * out both in documentSnapshotJSON and in decode, so the two lists must change together.
 */
#include "app/diagnostics/DiagnosticsDocument.hpp"

#include "platform/foundation/FoundationJSONWriter.hpp"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace velmora {

namespace {

using nlohmann::json;

// The order of the assignments does not affect the text, because the writer sorts the keys. Dates
// become ISO 8601 strings, the form documentDate parses.
json documentSnapshotJSON(const DiagnosticsSnapshot& s) {
    json object = json::object();
    object["appVersion"] = s.appVersion;
    object["architecture"] = s.architecture;
    object["bootFaults"] = s.bootFaults;
    object["bootIntegrity"] = s.bootIntegrity;
    object["buildNumber"] = s.buildNumber;
    object["captureHealth"] = s.captureHealth;
    object["encryptedDataContainer"] = s.encryptedDataContainer;
    object["fileVault"] = s.fileVault;
    object["generatedAt"] = s.generatedAt.iso8601String();
    object["historyItemCount"] = s.historyItemCount;
    object["isMonitoringPaused"] = s.isMonitoringPaused;
    object["isSavingOff"] = s.isSavingOff;
    // Without a crash the key is left out, not written as null: decode takes an absent key as no
    // date but refuses null as "not a date".
    if (s.latestRetainedCrashAt) object["latestRetainedCrashAt"] = s.latestRetainedCrashAt->iso8601String();
    object["metricKitCPUExceptions"] = s.metricKitCPUExceptions;
    object["metricKitCrashes"] = s.metricKitCrashes;
    object["metricKitDiskWriteExceptions"] = s.metricKitDiskWriteExceptions;
    object["metricKitHangs"] = s.metricKitHangs;
    object["metricKitPayloadsReceived"] = s.metricKitPayloadsReceived;
    object["orphanedPayloadBytes"] = s.orphanedPayloadBytes;
    object["orphanedPayloadCount"] = s.orphanedPayloadCount;
    object["osVersion"] = s.osVersion;
    object["oversizedItemBytes"] = s.oversizedItemBytes;
    object["oversizedItemCount"] = s.oversizedItemCount;
    object["retainedCrashReportCount"] = s.retainedCrashReportCount;
    object["schemaVersion"] = s.schemaVersion;
    object["syncIssueCount"] = s.syncIssueCount;
    object["syncIssueReasons"] = s.syncIssueReasons;
    object["syncState"] = s.syncState;
    return object;
}

// Returns a reference into `object`, which must outlive its use. A value that is not an object is
// reported like a missing key: a root of [] gives: diagnostics document lacks
// "documentSchemaVersion". A key holding null counts as present and is left to the caller's type
// check.
const json& documentMember(const json& object, const char* key) {
    if (!object.is_object() || !object.contains(key)) {
        throw std::invalid_argument(std::string("diagnostics document lacks \"") + key + "\"");
    }
    return object.at(key);
}

// A wrong type and unreadable text give the same message: 5 and "yesterday" under "generatedAt"
// both fail as not a date.
Date documentDate(const json& object, const char* key) {
    const auto& value = documentMember(object, key);
    if (!value.is_string()) throw std::invalid_argument(std::string("\"") + key + "\" is not a date");
    const auto date = Date::parseISO8601(value.get<std::string>());
    if (!date) throw std::invalid_argument(std::string("\"") + key + "\" is not a date");
    return *date;
}

template <typename T>
T documentValue(const json& object, const char* key) {
    // Only the JSON library's own exceptions are reworded. The std::invalid_argument for a missing
    // key is not one of them and passes through, so "lacks" and "has the wrong type" stay
    // distinct. The library converts between kinds of number, so 2.0 read as an integer gives 2,
    // while the string "2" fails.
    try {
        return documentMember(object, key).get<T>();
    } catch (const json::exception&) {
        throw std::invalid_argument(std::string("\"") + key + "\" has the wrong type");
    }
}

// A crash report in the archive's own form, its failures in the document's words.
DiagnosticsCrashEntry documentCrashReport(const json& object) {
    using Problem = RetainedCrashReport::JSONFieldError::Problem;
    try {
        return RetainedCrashReport::fromJSONObject(object);
    } catch (const RetainedCrashReport::JSONFieldError& error) {
        switch (error.problem) {
        case Problem::missing: throw std::invalid_argument("diagnostics document lacks \"" + error.key + "\"");
        case Problem::notADate: throw std::invalid_argument("\"" + error.key + "\" is not a date");
        // Leaves the switch for the throw below, which also ends the function for a problem value
        // no case names.
        case Problem::wrongType: break;
        }
        throw std::invalid_argument("\"" + error.key + "\" has the wrong type");
    }
}

} // namespace

DiagnosticsDocument DiagnosticsDocument::make(DiagnosticsSnapshot snapshot, std::vector<DiagnosticsCrashEntry> reports) {
    DiagnosticsDocument document;
    document.snapshot = std::move(snapshot);
    // The limit is applied only here; decode keeps every report it reads.
    document.crashReports = DiagnosticsCrashEntry::pruned(std::move(reports), crashReportLimit);
    return document;
}

std::string DiagnosticsDocument::encodedForDisplay() const {
    json document = json::object();
    // Created before the loop so that a document without reports still holds an empty array;
    // decode refuses a document in which the key is missing.
    document["crashReports"] = json::array();
    for (const auto& report : crashReports) document["crashReports"].push_back(report.jsonObject());
    document["documentSchemaVersion"] = documentSchemaVersion;
    document["snapshot"] = documentSnapshotJSON(snapshot);
    return FoundationJSONWriter({.sortedKeys = true, .prettyPrinted = true}).write(document);
}

DiagnosticsDocument DiagnosticsDocument::decode(const std::string& text) {
    json root;
    try {
        // Parsing covers the whole text, so an empty string or anything but white space after the
        // closing brace fails too.
        root = json::parse(text);
    } catch (const json::exception&) {
        throw std::invalid_argument("diagnostics document is not JSON");
    }
    DiagnosticsDocument document;
    // The fields are read in a fixed order and the first bad one ends the decoding, so the message
    // names only that one. The version is stored as read and does not alter how the rest is
    // decoded.
    document.documentSchemaVersion = documentValue<std::int64_t>(root, "documentSchemaVersion");
    const auto& reports = documentMember(root, "crashReports");
    if (!reports.is_array()) throw std::invalid_argument("\"crashReports\" is not an array");
    // One unreadable report fails the whole document; the caller never gets a partly filled one.
    for (const auto& item : reports) document.crashReports.push_back(documentCrashReport(item));
    // The snapshot's own type is not tested here. If it is a number, say, the first lookup below
    // fails as lacking "appVersion".
    const auto& s = documentMember(root, "snapshot");
    auto& out = document.snapshot;
    out.appVersion = documentValue<std::string>(s, "appVersion");
    out.architecture = documentValue<std::string>(s, "architecture");
    // Every element must be a string: ["a", 1] fails as a wrong type for "bootFaults".
    out.bootFaults = documentValue<std::vector<std::string>>(s, "bootFaults");
    out.bootIntegrity = documentValue<std::string>(s, "bootIntegrity");
    out.buildNumber = documentValue<std::string>(s, "buildNumber");
    out.captureHealth = documentValue<std::string>(s, "captureHealth");
    out.encryptedDataContainer = documentValue<std::string>(s, "encryptedDataContainer");
    out.fileVault = documentValue<std::string>(s, "fileVault");
    out.generatedAt = documentDate(s, "generatedAt");
    out.historyItemCount = documentValue<std::int64_t>(s, "historyItemCount");
    out.isMonitoringPaused = documentValue<bool>(s, "isMonitoringPaused");
    out.isSavingOff = documentValue<bool>(s, "isSavingOff");
    // The one optional field. By now the earlier lookups have proved that `s` is an object.
    if (s.contains("latestRetainedCrashAt")) out.latestRetainedCrashAt = documentDate(s, "latestRetainedCrashAt");
    // These four are text, unlike the integer metricKitPayloadsReceived; a JSON number in one of
    // them is refused as the wrong type.
    out.metricKitCPUExceptions = documentValue<std::string>(s, "metricKitCPUExceptions");
    out.metricKitCrashes = documentValue<std::string>(s, "metricKitCrashes");
    out.metricKitDiskWriteExceptions = documentValue<std::string>(s, "metricKitDiskWriteExceptions");
    out.metricKitHangs = documentValue<std::string>(s, "metricKitHangs");
    out.metricKitPayloadsReceived = documentValue<std::int64_t>(s, "metricKitPayloadsReceived");
    out.orphanedPayloadBytes = documentValue<std::int64_t>(s, "orphanedPayloadBytes");
    out.orphanedPayloadCount = documentValue<std::int64_t>(s, "orphanedPayloadCount");
    out.osVersion = documentValue<std::string>(s, "osVersion");
    out.oversizedItemBytes = documentValue<std::int64_t>(s, "oversizedItemBytes");
    out.oversizedItemCount = documentValue<std::int64_t>(s, "oversizedItemCount");
    out.retainedCrashReportCount = documentValue<std::int64_t>(s, "retainedCrashReportCount");
    // The snapshot's own version, held apart from the document's documentSchemaVersion.
    out.schemaVersion = documentValue<std::int64_t>(s, "schemaVersion");
    out.syncIssueCount = documentValue<std::int64_t>(s, "syncIssueCount");
    out.syncIssueReasons = documentValue<std::vector<std::string>>(s, "syncIssueReasons");
    out.syncState = documentValue<std::string>(s, "syncState");
    // Extra keys in the root or the snapshot are ignored, since fields are only looked up by name.
    return document;
}

} // namespace velmora
