#include "platform/foundation/ErrorTypeName.hpp"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace velmora {

std::string currentExceptionTypeName() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) return "unknown";
    int status = 0;
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type->name();
    std::free(demangled);
    return name;
}

std::string exceptionTypeName(const std::exception_ptr& error) {
    if (!error) return "unknown";
    try {
        std::rethrow_exception(error);
    } catch (...) {
        // Only named here: the caller keeps the stored exception.
        return currentExceptionTypeName();
    }
}

std::string exceptionDescription(const std::exception_ptr& error) {
    if (!error) return "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        // Not a std::exception, so no text to give; the caller keeps the stored exception.
        return "unknown error";
    }
}

} // namespace velmora
