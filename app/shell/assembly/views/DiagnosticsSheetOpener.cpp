#include "app/shell/assembly/views/DiagnosticsSheetOpener.hpp"

#include "app/capture/ClipboardCapture.hpp"
#include "app/desktop/AppLifecyclePolicy.hpp"
#include "app/diagnostics/DesktopMailDraft.hpp"
#include "app/diagnostics/DiagnosticsRecipe.hpp"
#include "app/diagnostics/MetricKitSink.hpp"
#include "app/diagnostics/ProblemReportMailer.hpp"
#include "app/shell/assembly/HistoryParts.hpp"
#include "app/security/threats/DiskEncryptionProbe.hpp"
#include "app/settings/views/DiagnosticsExportSheet.hpp"
#include "app/shell/assembly/DependencyContainer.hpp"
#include "app/shell/assembly/SyncParts.hpp"
#include "app/shell/assembly/CaptureParts.hpp"
#include "app/shell/assembly/DiagnosticsParts.hpp"
#include "core/account/service/AccountSupportContact.hpp"
#include "platform/foundation/BuildIdentity.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace velmora {

DiagnosticsRecipe liveDiagnosticsRecipe(AppDependencies& dependencies,
                                        std::shared_ptr<RetainedCrashReportReader> crashes) {
    if (!crashes) crashes = dependencies.diagnostics().retainedCrashReportReader();
    AppDependencies* services = &dependencies;
    DiagnosticsRecipe recipe;
    recipe.sources = [services, crashes] {
        DiagnosticsSnapshot::Sources sources;
        sources.clips = &services->history().clips();
        sources.storageReview = &services->history().storageReview();
        try {
            sources.capture = &services->capture().clipboardCapture();
        } catch (const std::logic_error&) {
            sources.capture = nullptr; // no desktop clipboard: capture is not running
        }
        sources.sync = &services->sync().statusStore();
        sources.bootReport = services->diagnostics().bootReport();
        sources.savingSwitchOn = AppLifecyclePolicy::shouldAutoStartMonitoring(services->settings());
        const MetricKitTally& tally = services->diagnostics().metricKitSink().tally();
        sources.tally = DiagnosticsPayloadTally{tally.payloadsReceived, tally.crashes, tally.hangs, tally.cpuExceptions,
                                                tally.diskWriteExceptions};
        sources.crashes = crashes.get();
        sources.appVersion = BuildIdentity::version();
        sources.buildNumber = BuildIdentity::buildText();
        sources.osVersion = DiagnosticsSnapshot::currentOSVersion();
        sources.architecture = DiagnosticsSnapshot::builtArchitecture();
        sources.now = Date::now();
        return sources;
    };
    recipe.probeDiskEncryption = [services](std::function<void(FileVaultStatus)> done) {
        Executor* main = &services->mainExecutor();
        services->backgroundExecutor().post([main, folder = services->dataFolder(), done = std::move(done)] {
            const FileVaultStatus status = DiskEncryptionProbe::detectBlocking(folder);
            main->post([done, status] { done(status); });
        });
    };
    return recipe;
}

ProblemReportMailerEnvironment liveProblemReportEnvironment(AppDependencies& dependencies, QWidget* alertParent,
                                                            std::shared_ptr<RetainedCrashReportReader> crashes) {
    AppDependencies* services = &dependencies;
    const DiagnosticsRecipe recipe = liveDiagnosticsRecipe(dependencies, std::move(crashes));
    ProblemReportMailerEnvironment environment;
    environment.buildDocument = [recipe](std::function<void(DiagnosticsRecipe::Outcome)> done) {
        recipe.build(std::move(done));
    };
    environment.supportAddress = AccountSupportContact::email(dependencies.settings());
    environment.copyText = [services](const std::string& text) { return services->capture().copyOwnText(text); };
    environment.launchMailDraft = desktopMailDraftLauncher(services->mainExecutor());
    QPointer<QWidget> parent(alertParent);
    environment.showAlert = [parent](const std::string& title, const std::string& message) {
        QWidget* over = parent ? parent->window() : QApplication::activeWindow();
        // The sentence is the alert's text; the title bar, too narrow for it, names the app.
        QMessageBox alert(QMessageBox::Information, QStringLiteral("Velmora"), QString::fromStdString(title),
                          QMessageBox::Ok, over);
        alert.setObjectName("diagnostics.no-mail-alert");
        alert.setInformativeText(QString::fromStdString(message));
        if (over) over->activateWindow();
        alert.exec();
    };
    return environment;
}

std::function<void(QWidget* parent)> makeDiagnosticsExportOpener(AppDependencies& dependencies,
                                                                 std::shared_ptr<RetainedCrashReportReader> crashes) {
    AppDependencies* services = &dependencies;
    return [services, crashes](QWidget* parent) {
        auto* sheet = new DiagnosticsExportSheet(liveProblemReportEnvironment(*services, parent, crashes), {}, parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    };
}

} // namespace velmora
