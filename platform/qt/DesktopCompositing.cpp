#include "platform/qt/DesktopCompositing.hpp"

#include <QGuiApplication>

#include <X11/Xlib.h>

#include <string>

namespace velmora {

bool DesktopCompositing::isActive() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display()) return true;
    return isActive(x11->display());
}

bool DesktopCompositing::isActive(_XDisplay* display) {
    if (!display) return true;
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom atom = XInternAtom(display, selection.c_str(), False);
    return atom != 0 && XGetSelectionOwner(display, atom) != 0;
}

} // namespace velmora
