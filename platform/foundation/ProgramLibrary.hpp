#pragma once

#include <filesystem>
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

} // namespace ProgramLibrary

} // namespace velmora
