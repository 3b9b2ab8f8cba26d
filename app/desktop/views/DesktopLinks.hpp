#pragma once

#include "app/desktop/DesktopLinkOpener.hpp"

#include <functional>
#include <memory>
#include <string>

class QMessageBox;
class QWidget;

namespace velmora {

// The one way the program's windows open a link: through the process's DesktopLinkOpener, whose
// failures appear as an alert over the active window that says the link could not be opened and
// offers "Copy Link". Main thread only.
namespace DesktopLinks {

// An opener that answers on the Qt main thread and shows its failures in the alert; `copyText`
// is the program's own clipboard write.
std::shared_ptr<DesktopLinkOpener> make(std::function<bool(const std::string& text)> copyText);
// The opener every window uses from now on (main() installs one with the program's own clipboard
// write). Until one is installed, the first link makes one that writes through the Qt clipboard.
void install(std::shared_ptr<DesktopLinkOpener> opener);
std::shared_ptr<DesktopLinkOpener> shared();

// Opens `link`; a failure is told in the alert.
void open(const std::string& link);

// The alert for `failure`, not yet shown (deleted when closed); "Copy Link" copies through `opener`.
QMessageBox* makeFailureAlert(std::weak_ptr<DesktopLinkOpener> opener, const DesktopLinkOpener::Failure& failure,
                              QWidget* parent);

} // namespace DesktopLinks

} // namespace velmora
