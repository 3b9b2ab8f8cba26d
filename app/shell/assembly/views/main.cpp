// The velmora executable: one instance per data folder, in the system tray.

#include "app/security/protection/ProcessHardening.hpp"
#include "app/shell/assembly/views/DesktopLaunch.hpp"
#include "app/shell/assembly/views/DesktopShell.hpp"
#include "platform/foundation/FreedMemory.hpp"
#include "platform/qt/DisplayLossExit.hpp"

#include <QApplication>

#include <string>
#include <variant>
#include <vector>

using namespace velmora;

int main(int argc, char* argv[]) {
    keepLittleFreedMemory();
    ProcessHardening::disableCoreDumps();
    std::vector<std::string> arguments(argv, argv + argc);
    if (const auto status = DesktopLaunch::runAlone(argc, argv, arguments)) return *status;
    auto prepared = DesktopLaunch::prepare(arguments);
    if (const int* status = std::get_if<int>(&prepared)) return *status;
    const auto& launch = std::get<DesktopLaunch::Prepared>(prepared);
    // The keyring is asked for the master key while Qt starts.
    const DesktopLaunch::KeyringWarmUp keyring;

    DesktopLaunch::QtArguments qtArguments(argc, argv, arguments, launch);
    QApplication application(qtArguments.count(), qtArguments.values());
    DesktopLaunch::nameApplication(application);
    // A display that goes away ends this process at once, not through exit() under running threads.
    const DisplayLossExit displayLoss;

    DesktopShell shell(launch, arguments);
    shell.startUp();
    const int status = QApplication::exec();
    shell.shutDown();
    return status;
}
