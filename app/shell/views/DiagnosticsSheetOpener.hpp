#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace velmora {

class AppDependencies;
class RetainedCrashReportReader;
struct DiagnosticsRecipe;

// The one recipe of the application's diagnostics, over its services: the
// export sheet, the feedback form and the problem report all build through it.
// `crashes` is the crash archive's reader; none: the stand-in that says no
// archive is connected (and logs it).
DiagnosticsRecipe liveDiagnosticsRecipe(AppDependencies& dependencies,
                                        std::shared_ptr<RetainedCrashReportReader> crashes = nullptr);

// Opens "Export diagnostics" over `parent` (the settings window), built fresh
// for each opening, closing and freeing itself.
std::function<void(QWidget* parent)> makeDiagnosticsExportOpener(
    AppDependencies& dependencies, std::shared_ptr<RetainedCrashReportReader> crashes = nullptr);

} // namespace velmora
