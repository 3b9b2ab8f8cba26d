// Handlers the check lets through, then the ones it names.
#include "platform/foundation/Logger.hpp"

namespace sample {

inline void logged(const velmora::Logger& logger_) {
    try {
        work();
    } catch (...) {
        logger_.error("The work failed ({}); the old file stays", {pub(currentExceptionTypeName())});
    }
}

inline void loggedThroughAnAccessor() {
    try {
        work();
    } catch (...) {
        keychainLog().notice("The entry did not read; it is asked for again");
    }
}

inline void loggedByAnyReceiverWithAFormat(const velmora::Logger& failures) {
    try {
        work();
    } catch (...) {
        failures.error("Text recognition failed");
    }
}

inline void rethrown() {
    try {
        work();
    } catch (...) {
        cleanUp();
        // A bare throw passes on the same exception once cleanUp has run; were cleanUp to throw,
        // its own exception would leave instead.
        throw;
    }
}

// Returns null when work succeeds, so a caller tests the pointer before rethrowing it.
inline std::exception_ptr kept() {
    std::exception_ptr failure;
    try {
        work();
    } catch (...) {
        failure = std::current_exception();
    }
    return failure;
}

inline void kindKeptForALaterLine(const velmora::Logger& logger_) {
    std::optional<std::string> failed;
    try {
        work();
    } catch (...) {
        failed = currentExceptionTypeName();
    }
    // Still empty when work succeeded, so the line is written only after a failure.
    if (failed) logger_.error("The work failed ({})", {pub(*failed)});
}

// An exception leaving a noexcept function ends the program through std::terminate, so the
// catch-all has to stay.
inline void marked() noexcept {
    try {
        logger().fault("A wipe failed");
    } catch (...) {
        // ignored: the one line there was to write could not be written
    }
}

inline int classified(const std::exception_ptr& error) {
    try {
        // Rethrowing a null pointer is undefined; the test lets null skip both handlers and return
        // 0.
        if (error) std::rethrow_exception(error);
    } catch (const std::system_error& failure) {
        return failure.code().value();
    } catch (...) {
        return -1;
    }
    return 0;
}

// Needs a non-null error. A code of 2 returns 2; a code of 5 leaves its handler without returning
// and ends at -1, as does any other exception.
inline int classifiedWithTheAnswerBelow(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& failure) {
        if (failure.code().value() == 2) return 2;
    } catch (...) {
        // Any other failure: the answer below.
    }
    return -1;
}

// The literal opens two braces and closes one, so braces counted inside it would not balance.
inline const char* text() {
    // A handler in a string or a comment is no handler: catch (...) { }
    return "catch (...) { } {";
}

// --- named by the check ---

inline bool silent() {
    try {
        work();
    } catch (...) {
        return false;
    }
    return true;
}

inline void silentWithAComment() {
    try {
        work();
    } catch (...) {
        // The step stays where it was.
    }
}

inline void silentWithALogCallOnlyInAString(const velmora::Logger& logger_) {
    try {
        work();
    } catch (...) {
        std::string logged = "logger_.error(";
        (void)logged;
    }
}

// A system_error returns 1; any other exception ends in the empty catch-all and returns 0.
inline int classifiedEmpty(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error&) {
        return 1;
    } catch (...) {
    }
    return 0;
}

// A thrown int does not derive from std::exception, so it passes this handler and reaches the
// caller.
inline void classifiedWithoutACatchAll(const std::exception_ptr& error, const velmora::Logger& logger_) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        logger_.info("Not sent: {}", {pub(std::string(failure.what()))});
    }
}

} // namespace sample
