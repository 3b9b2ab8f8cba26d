#pragma once

// The ways a library loaded beside the program can fail to give the function
// asked for, with what each failure says: the tests of every such library walk
// the same three.

#include "platform/foundation/ProgramLibrary.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::testing {

struct LibraryLoadFailure {
    std::string name;
    std::filesystem::path library;
    std::string function;
    std::string said;
};

// Loading `missingFunction` from: `missingFile`, which is not in the program's
// folder (the failure says `unavailable` first); the bare name `library`, which
// would be looked for along the library search path and is refused; and
// `library` in the program's folder, which has no such function.
inline std::vector<LibraryLoadFailure> libraryLoadFailures(const std::string& library, const std::string& missingFile,
                                                           const std::string& missingFunction,
                                                           const std::string& unavailable) {
    const std::filesystem::path folder = ProgramLibrary::programFolder();
    return {
        {"missing file", folder / missingFile, missingFunction,
         unavailable + ": " + missingFile + " could not be loaded"},
        {"bare name", library, missingFunction, library + " could not be loaded: it is not in the program's folder"},
        {"no such function", folder / library, missingFunction, library + " has no " + missingFunction},
    };
}

} // namespace velmora::testing
