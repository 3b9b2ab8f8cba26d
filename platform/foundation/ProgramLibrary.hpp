#pragma once

#include "platform/runtime/Mutex.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace velmora {

// Libraries of this program that are loaded on first use rather than when it
// starts: an engine few sessions need, with the libraries it brings.
namespace ProgramLibrary {

// The folder of the running program.
std::filesystem::path programFolder();

// The function `name` of `library`: taken from the program itself when it is
// linked with the library, otherwise from the library file, which must be an
// absolute path (a bare name would be looked for along the search path). The
// library is loaded once, globally (its own dependencies then find one
// another by name), and kept. Null with `failure` set when there is none.
void* function(const std::filesystem::path& library, const std::string& name, std::string& failure);

// `name` in a library `openSystemLibrary` opened; null when it has none.
void* systemFunction(void* library, const char* name);

// A library of the system, by its file name (looked for along the search path),
// opened with the first use of what needs it instead of linked: loaded locally
// and kept (a second open only finds it again). Null with `failure` set to
// "<library> could not be loaded: <reason>" when it cannot be.
void* openSystemLibrary(const std::string& library, std::string& failure);

// The function `name` of an opened library into `into`; false when it has none.
template <typename Function>
bool resolve(void* library, const char* name, Function& into) {
    into = reinterpret_cast<Function>(systemFunction(library, name));
    return into != nullptr;
}

// One function of such a library, looked up with its first use and kept. A
// library that cannot be loaded is tried once: every later call is told the
// same reason, which begins with what the library is for (`purpose`, "the
// telephone number library").
class LoadedFunction {
public:
    LoadedFunction(std::filesystem::path library, std::string name, std::string purpose);

    // The function's address; null with `failure` set when there is none.
    void* address(std::string& failure);

private:
    const std::filesystem::path library_;
    const std::string name_;
    const std::string purpose_;
    Mutex mutex_;
    void* address_ GUARDED_BY(mutex_) = nullptr;
    std::optional<std::string> failure_ GUARDED_BY(mutex_);
};

} // namespace ProgramLibrary

} // namespace velmora
