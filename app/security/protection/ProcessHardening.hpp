#pragma once

namespace velmora {

// Keeps a crash from writing clip contents or keys to a core file.
struct ProcessHardening {
    // Sets the core-file size limit (soft and hard) to 0 and marks the process
    // not dumpable (which also keeps other processes of the user from attaching
    // to it or reading its memory). Returns whether the limit was set; start-up
    // goes on either way.
    static bool disableCoreDumps();
};

} // namespace velmora
