#pragma once

namespace velmora {

// When the display server goes away (a session ended by force, the server
// crashed), libraries end the process themselves: Qt's xcb and Wayland plugins
// call exit(1) on the main thread once their connection breaks, and Xlib's I/O
// error handling calls it on whichever thread's connection broke first. exit()
// then destroys the program's static objects while its other threads still use
// them, and the program crashed on its way out, every time.
//
// While an instance lives, such an exit ends the process at once instead, as a
// kill would, with a line on standard error: what was written stays written (the
// store commits every change, settings are saved as they change), and nothing
// half-destroyed runs. The normal end of main() is untouched once the instance
// is gone. One instance, on the main thread, made once the application object
// has connected to the display (Qt puts its own Xlib handler in place then).
class DisplayLossExit {
public:
    DisplayLossExit();
    ~DisplayLossExit();
    DisplayLossExit(const DisplayLossExit&) = delete;
    DisplayLossExit& operator=(const DisplayLossExit&) = delete;

    // The line written to standard error on such an exit.
    static const char* message();
};

} // namespace velmora
