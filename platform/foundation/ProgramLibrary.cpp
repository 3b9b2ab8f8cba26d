/*
 * Looks up functions in shared libraries at run time. LoadedFunction wraps function with a lock
 * and remembers its outcome, while openSystemLibrary and systemFunction split opening and lookup
 * so one handle can serve several names. No handle is closed, which keeps returned addresses
 * valid.
 */
#include "platform/foundation/ProgramLibrary.hpp"

#include <dlfcn.h>

#include <system_error>

namespace velmora::ProgramLibrary {

std::filesystem::path programFolder() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    // An empty path makes a library path built on it relative, which function then refuses.
    return error ? std::filesystem::path() : program.parent_path();
}

void* function(const std::filesystem::path& library, const std::string& name, std::string& failure) {
    // Symbols already visible in the process win, so the library path is not even examined then.
    if (void* linked = ::dlsym(RTLD_DEFAULT, name.c_str())) return linked;
    const std::string file = library.filename().string();
    if (!library.is_absolute()) {
        failure = file + " could not be loaded: it is not in the program's folder";
        return nullptr;
    }
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) {
        // Fetched straight after the failed dlopen, since a later dl call could replace the
        // message.
        const char* reason = ::dlerror();
        failure = file + " could not be loaded" + (reason != nullptr ? std::string(": ") + reason : std::string());
        return nullptr;
    }
    void* found = ::dlsym(handle, name.c_str());
    if (found == nullptr) failure = file + " has no " + name;
    return found;
}

void* openSystemLibrary(const std::string& library, std::string& failure) {
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        failure = library + " could not be loaded" + (reason != nullptr ? std::string(": ") + reason : std::string());
    }
    return handle;
}

void* systemFunction(void* library, const char* name) { return ::dlsym(library, name); }

LoadedFunction::LoadedFunction(std::filesystem::path library, std::string name, std::string purpose)
    : library_(std::move(library)), name_(std::move(name)), purpose_(std::move(purpose)) {}

void* LoadedFunction::address(std::string& failure) {
    // Held during loading too, so threads making the first call together wait for one attempt.
    MutexLock lock(mutex_);
    if (address_ != nullptr) return address_;
    // A stored failure skips the lookup, so a library that appears later is not noticed by this
    // object.
    if (!failure_) {
        std::string reason;
        address_ = function(library_, name_, reason);
        if (address_ != nullptr) return address_;
        failure_ = purpose_ + " is not available: " + reason;
    }
    failure = *failure_;
    return nullptr;
}

} // namespace velmora::ProgramLibrary
