#pragma once

#include "app/history/transfer/HistoryTransfer.hpp"
#include "app/settings/HistoryExportViewModel.hpp"
#include "app/settings/HistoryImportViewModel.hpp"
#include "core/export/ExportArchiveError.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::transfertest {

using namespace std::chrono_literals;

// The export flow's effects, scripted: answers, what each step was given, and an exporter that
// takes one virtual second per item and throws CancelledError when its cancellation fires.
struct ScriptedExport {
    explicit ScriptedExport(ManualExecutor& executor) : main(executor) {}

    ManualExecutor& main;
    bool confirmAnswer = true;
    bool authorizeAnswer = true;
    // Thrown by the authorization step when set (a refusal of the password check).
    std::exception_ptr authorizeError;
    std::optional<std::filesystem::path> destination = std::filesystem::path("/exports/Velmora History.vxexport");
    // Runs inside the step, before it answers (e.g. the owner cancelling while an alert is up).
    std::function<void()> duringConfirm, duringAuthorize, duringChoose;
    std::int64_t items = 0;
    HistoryExportSummary summary{};
    // Throws at the end of writing when set.
    std::function<void()> refuse;
    Date now = Date::fromTimeIntervalSince1970(1740787200); // 2025-03-01T00:00:00Z

    int confirmCalls = 0, authorizeCalls = 0, chooseCalls = 0, runCalls = 0;
    std::vector<bool> confirmedProtected;
    std::string suggestedName;
    std::optional<bool> suggestedProtected;
    std::optional<std::string> passwordGiven;
    std::filesystem::path destinationGiven;

    HistoryExportViewModel::Operations operations() {
        HistoryExportViewModel::Operations ops;
        ops.confirm = [this](bool isProtected) { return confirmStep(*this, isProtected); };
        ops.authorize = [this] { return authorizeStep(*this); };
        ops.chooseDestination = [this](std::string name, bool isProtected) {
            return chooseStep(*this, std::move(name), isProtected);
        };
        ops.run = [this](std::filesystem::path to, std::optional<std::string> password, HistoryTransferProgress progress,
                         CancellationToken token) {
            return runStep(*this, std::move(to), std::move(password), std::move(progress), std::move(token));
        };
        ops.now = [this] { return now; };
        return ops;
    }

    std::shared_ptr<HistoryExportViewModel> makeModel(bool exportRequiresPassword = false) {
        return std::make_shared<HistoryExportViewModel>(main, exportRequiresPassword, operations());
    }

    static Task<bool> confirmStep(ScriptedExport& script, bool isProtected) {
        ++script.confirmCalls;
        script.confirmedProtected.push_back(isProtected);
        if (script.duringConfirm) script.duringConfirm();
        co_return script.confirmAnswer;
    }
    static Task<bool> authorizeStep(ScriptedExport& script) {
        ++script.authorizeCalls;
        if (script.duringAuthorize) script.duringAuthorize();
        if (script.authorizeError) std::rethrow_exception(script.authorizeError);
        co_return script.authorizeAnswer;
    }
    static Task<std::optional<std::filesystem::path>> chooseStep(ScriptedExport& script, std::string name,
                                                                 bool isProtected) {
        ++script.chooseCalls;
        script.suggestedName = std::move(name);
        script.suggestedProtected = isProtected;
        if (script.duringChoose) script.duringChoose();
        co_return script.destination;
    }
    static Task<HistoryExportSummary> runStep(ScriptedExport& script, std::filesystem::path to,
                                              std::optional<std::string> password, HistoryTransferProgress progress,
                                              CancellationToken token) {
        ++script.runCalls;
        script.destinationGiven = std::move(to);
        script.passwordGiven = std::move(password);
        for (std::int64_t done = 1; done <= script.items; ++done) {
            auto sleeping = sleepFor(script.main, 1s, token);
            co_await sleeping;
            progress(done, script.items);
        }
        if (script.refuse) script.refuse();
        co_return script.summary;
    }
};

// The import flow's effects, scripted like the importer: the file to answer, the header's answer,
// and an import that takes one virtual second per item, throwing CancelledError when cancelled
// before the first item was added and stoppedPartway after.
struct ScriptedImport {
    explicit ScriptedImport(ManualExecutor& executor) : main(executor) {}

    ManualExecutor& main;
    std::optional<std::filesystem::path> file = std::filesystem::path("/exports/history.vxexport");
    // Virtual seconds the open panel takes to answer.
    std::chrono::seconds chooseDelay{0};
    bool isProtected = true;
    // The header's answer to whether the password takes long to stretch.
    bool isSlow = false;
    std::function<void()> headerFailure; // throws when set
    std::string rightPassword = "correct horse";
    std::int64_t items = 3;
    HistoryImportSummary summary{3, 0, 0};
    std::function<void()> refuse; // throws at the end of the import when set

    int chooseCalls = 0, headerCalls = 0, runCalls = 0;
    std::vector<std::optional<std::string>> passwordsGiven;

    std::shared_ptr<HistoryImportViewModel> makeModel() {
        return std::make_shared<HistoryImportViewModel>(
            main, [this] { return chooseStep(*this); },
            [this](std::filesystem::path at, std::optional<std::string> password, HistoryTransferProgress progress,
                   CancellationToken token) {
                return runStep(*this, std::move(at), std::move(password), std::move(progress), std::move(token));
            },
            [this](const std::filesystem::path&) {
                ++headerCalls;
                if (headerFailure) headerFailure();
                return isProtected;
            },
            [this](const std::filesystem::path&) { return isSlow; });
    }

    static Task<std::optional<std::filesystem::path>> chooseStep(ScriptedImport& script) {
        ++script.chooseCalls;
        if (script.chooseDelay.count() > 0) {
            auto waiting = sleepFor(script.main, script.chooseDelay);
            co_await waiting;
        }
        co_return script.file;
    }
    static Task<HistoryImportSummary> runStep(ScriptedImport& script, std::filesystem::path, std::optional<std::string> password,
                                              HistoryTransferProgress progress, CancellationToken token) {
        ++script.runCalls;
        script.passwordsGiven.push_back(password);
        if (script.isProtected && password != script.rightPassword) {
            throw ExportArchiveError(ExportArchiveError::Code::wrongPasswordOrDamaged);
        }
        std::int64_t added = 0;
        for (std::int64_t done = 1; done <= script.items; ++done) {
            try {
                auto sleeping = sleepFor(script.main, 1s, token);
                co_await sleeping;
            } catch (const CancelledError&) {
                if (added == 0) throw;
                throw HistoryImportError::stoppedPartway({added, 0, 0});
            }
            ++added;
            progress(done, script.items);
        }
        if (script.refuse) script.refuse();
        co_return script.summary;
    }
};

} // namespace velmora::transfertest
