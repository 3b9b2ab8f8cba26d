/*
 * Tells whether a caught failure means lack of space by rethrowing it and matching its type, then
 * its code.
 */
#include "app/history/ImportOutOfSpace.hpp"

#include "core/history/HistoryStoreFailure.hpp"
#include "platform/foundation/FileError.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace velmora {

namespace {

// EDQUOT is a used-up quota, which can come while the disk still has room.
bool isSpaceCode(int code) { return code == ENOSPC || code == EDQUOT; }

} // namespace

bool ImportOutOfSpace::isOutOfSpace(const std::exception_ptr& failure) {
    // Rethrowing a null pointer is undefined, so it is answered first.
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const ImportOutOfSpace&) {
        return true;
    } catch (const FileError& error) {
        return isSpaceCode(error.errorCode());
    } catch (const HistoryStoreFailure& error) {
        return error.code() == HistoryStoreFailure::Code::diskFull;
    } catch (const std::system_error& error) {
        // The value alone is not enough: another category may give the same number another
        // meaning.
        return isSpaceCode(error.code().value()) &&
               (error.code().category() == std::generic_category() ||
                error.code().category() == std::system_category());
    } catch (...) {
        // Any other failure is not one of space; the caller words it on its own.
        return false;
    }
}

} // namespace velmora
