#pragma once

#include <exception>
#include <string>

namespace velmora {

// The demangled type name of the exception being handled, or "unknown" outside
// a handler. Failure logs name the type instead of the error's text, which may
// carry paths, ids or content.
std::string currentExceptionTypeName();

// The same for a stored exception.
std::string exceptionTypeName(const std::exception_ptr& error);

// A stored exception's description (its what()); "unknown error" for no
// exception or one that is not a std::exception.
std::string exceptionDescription(const std::exception_ptr& error);

// Looks at a stored exception without handling it: `inspect` answers for an E, and `otherwise`
// is the answer for any other exception (or none). The caller still holds the exception and
// decides what becomes of it, so nothing is swallowed here.
template <typename E, typename Result, typename Inspect>
Result inspectStoredException(const std::exception_ptr& error, Result otherwise, Inspect inspect) {
    if (!error) return otherwise;
    try {
        std::rethrow_exception(error);
    } catch (const E& matching) {
        return inspect(matching);
    } catch (...) {
        // Not an E: the stored exception is another failure, the caller's to deal with.
        return otherwise;
    }
}

} // namespace velmora
