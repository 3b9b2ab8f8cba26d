#pragma once

#include "app/shell/views/QtShellHost.hpp"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

class AppDelegate;
class AppDependencies;
class Clock;
class FieldPaste;
class QtMainExecutor;
class UserDefaults;

// The popup's Qt half: its panel and its content (the list, the detail pane, the hover cards and
// the rows' pictures) over the container's services, built by the shell when it first needs them.
struct PopupViewAssembly {
    // `delegate` is read when the popup asks for it: it is set once the delegate exists. The text
    // fields paste through `fieldPaste`, read when the content is made (none: Qt's own paste, said in
    // the log).
    static QtPopupPanelHost::PopupWidgets popupWidgets(AppDependencies& dependencies, QtShellHost& host,
                                                  QtMainExecutor& main, const Clock& clock, UserDefaults& settings,
                                                  AppDelegate*& delegate,
                                                  std::optional<std::string> clipboardUnavailable,
                                                  bool globalShortcutsTaken,
                                                  const std::shared_ptr<FieldPaste>& fieldPaste);
};

} // namespace velmora
