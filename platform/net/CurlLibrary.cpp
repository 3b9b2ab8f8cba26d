// libcurl is loaded with the first request rather than when the program
// starts. Linked in, it brings sixteen libraries of its own (GnuTLS with
// p11-kit, Kerberos, LDAP, SSH, RTMP ...), whose loading and set-up cost
// every launch about 4 ms and 3 MiB of resident pages, though a session may
// send no request at all.
//
// The functions of libcurl this program calls are defined here, for this
// program only (hidden), and each hands its call to the library, which is
// opened the first time one of them runs. Its callers stay as they are and
// keep the type checks of curl's header. When the library cannot be opened,
// every call fails the way libcurl's own calls fail (no handle, an error
// code), so each request fails where it would have failed for want of
// memory; why is logged once.

#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ProgramLibrary.hpp"

#include <curl/curl.h>

#include <dlfcn.h>

#include <cstdarg>
#include <string>

// The header makes these two macros (type checks over GCC's builtins) that
// end in a call of the function of the same name; the definitions below are
// those functions.
#undef curl_easy_setopt
#undef curl_easy_getinfo

namespace velmora {

namespace {

constexpr const char* curlLibraryName = "libcurl.so.4";

struct CurlFunctions {
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_set) urlSet = nullptr;
    decltype(&::curl_url_get) urlGet = nullptr;
    decltype(&::curl_url_cleanup) urlCleanup = nullptr;
    decltype(&::curl_free) free = nullptr;
};

using ProgramLibrary::resolve;

CurlFunctions open(std::string& failure) {
    // Local: the library's names never stand in for those defined here.
    void* library = ::dlopen(curlLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        failure = reason != nullptr ? reason : "it could not be opened";
        return {};
    }
    CurlFunctions functions;
    const bool complete =
        resolve(library, "curl_global_init", functions.globalInit) &&
        resolve(library, "curl_easy_init", functions.easyInit) &&
        resolve(library, "curl_easy_setopt", functions.easySetopt) &&
        resolve(library, "curl_easy_getinfo", functions.easyGetinfo) &&
        resolve(library, "curl_easy_perform", functions.easyPerform) &&
        resolve(library, "curl_easy_cleanup", functions.easyCleanup) &&
        resolve(library, "curl_slist_append", functions.slistAppend) &&
        resolve(library, "curl_slist_free_all", functions.slistFreeAll) &&
        resolve(library, "curl_url", functions.url) && resolve(library, "curl_url_set", functions.urlSet) &&
        resolve(library, "curl_url_get", functions.urlGet) &&
        resolve(library, "curl_url_cleanup", functions.urlCleanup) && resolve(library, "curl_free", functions.free);
    if (!complete) {
        failure = "it lacks a function this program calls";
        return {};
    }
    return functions;
}

// The library's functions, all of them or none (every pointer null).
const CurlFunctions& curl() {
    static const CurlFunctions functions = [] {
        std::string failure;
        CurlFunctions opened = open(failure);
        if (opened.globalInit == nullptr) {
            Logger("Network").error("No request can be sent: the network library {} is not usable: {}",
                                    {pub(std::string(curlLibraryName)), pub(failure)});
        }
        return opened;
    }();
    return functions;
}

} // namespace

} // namespace velmora

using velmora::curl;

#define VELMORA_CURL_ENTRY extern "C" __attribute__((visibility("hidden")))

VELMORA_CURL_ENTRY CURLcode curl_global_init(long flags) {
    return curl().globalInit != nullptr ? curl().globalInit(flags) : CURLE_FAILED_INIT;
}

VELMORA_CURL_ENTRY CURL* curl_easy_init() { return curl().easyInit != nullptr ? curl().easyInit() : nullptr; }

// An option's value is read as libcurl reads it: by the range its number lies in.
VELMORA_CURL_ENTRY CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    if (curl().easySetopt == nullptr) return CURLE_FAILED_INIT;
    std::va_list values;
    va_start(values, option);
    CURLcode code = CURLE_OK;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        code = curl().easySetopt(handle, option, va_arg(values, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        code = curl().easySetopt(handle, option, va_arg(values, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using AnyFunction = void (*)();
        code = curl().easySetopt(handle, option, va_arg(values, AnyFunction));
    } else if (option < CURLOPTTYPE_BLOB) {
        code = curl().easySetopt(handle, option, va_arg(values, curl_off_t));
    } else {
        code = curl().easySetopt(handle, option, va_arg(values, void*));
    }
    va_end(values);
    return code;
}

// Every piece of information is written through the pointer given.
VELMORA_CURL_ENTRY CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    if (curl().easyGetinfo == nullptr) return CURLE_FAILED_INIT;
    std::va_list values;
    va_start(values, info);
    const CURLcode code = curl().easyGetinfo(handle, info, va_arg(values, void*));
    va_end(values);
    return code;
}

VELMORA_CURL_ENTRY CURLcode curl_easy_perform(CURL* handle) {
    return curl().easyPerform != nullptr ? curl().easyPerform(handle) : CURLE_FAILED_INIT;
}

VELMORA_CURL_ENTRY void curl_easy_cleanup(CURL* handle) {
    if (curl().easyCleanup != nullptr) curl().easyCleanup(handle);
}

VELMORA_CURL_ENTRY curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return curl().slistAppend != nullptr ? curl().slistAppend(list, text) : nullptr;
}

VELMORA_CURL_ENTRY void curl_slist_free_all(curl_slist* list) {
    if (curl().slistFreeAll != nullptr) curl().slistFreeAll(list);
}

VELMORA_CURL_ENTRY CURLU* curl_url() { return curl().url != nullptr ? curl().url() : nullptr; }

VELMORA_CURL_ENTRY CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* content, unsigned int flags) {
    return curl().urlSet != nullptr ? curl().urlSet(url, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

VELMORA_CURL_ENTRY CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** content, unsigned int flags) {
    return curl().urlGet != nullptr ? curl().urlGet(url, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

VELMORA_CURL_ENTRY void curl_url_cleanup(CURLU* url) {
    if (curl().urlCleanup != nullptr) curl().urlCleanup(url);
}

VELMORA_CURL_ENTRY void curl_free(void* pointer) {
    if (curl().free != nullptr) curl().free(pointer);
}
