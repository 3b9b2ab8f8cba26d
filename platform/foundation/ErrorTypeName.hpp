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

} // namespace velmora
