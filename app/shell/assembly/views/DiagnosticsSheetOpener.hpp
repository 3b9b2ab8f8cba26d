#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace velmora {

class AppDependencies;
class RetainedCrashReportReader;
struct DiagnosticsRecipe;
struct ProblemReportMailerEnvironment;

// The one recipe of the application's diagnostics, over its services: the
// export sheet, the feedback form and the problem report all build through it.
// The payload counts are the metrics sink's tally; `crashes` is the crash
// archive's reader, by default the container's (through the sink's archive).
DiagnosticsRecipe liveDiagnosticsRecipe(AppDependencies& dependencies,
                                        std::shared_ptr<RetainedCrashReportReader> crashes = nullptr);

// The live services of problem reports (ProblemReportMailer, the export
// sheet): that recipe, the program's own clipboard write, `xdg-email`, and the
// "No mail app" alert over `alertParent`'s window (the active one when none).
ProblemReportMailerEnvironment liveProblemReportEnvironment(AppDependencies& dependencies, QWidget* alertParent,
                                                            std::shared_ptr<RetainedCrashReportReader> crashes = nullptr);

// Opens "Export diagnostics" over `parent` (the settings window), built fresh
// for each opening, closing and freeing itself.
std::function<void(QWidget* parent)> makeDiagnosticsExportOpener(
    AppDependencies& dependencies, std::shared_ptr<RetainedCrashReportReader> crashes = nullptr);

} // namespace velmora
