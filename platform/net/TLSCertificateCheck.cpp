#include "platform/net/TLSCertificateCheck.hpp"

#include <openssl/ssl.h>

#include <dlfcn.h>

namespace velmora::TLSCertificateCheck {

bool install(SSL_CTX* context, Check check, void* user, const char* library) {
    if (context == nullptr) return false;
    // Never loads a library: only finds the one the context came from. The
    // handle is kept (libcurl keeps the library loaded as long, in any case).
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    using SetVerifyCallback = decltype(&::SSL_CTX_set_cert_verify_callback);
    auto set = reinterpret_cast<SetVerifyCallback>(::dlsym(handle, "SSL_CTX_set_cert_verify_callback"));
    if (set == nullptr) return false;
    set(context, check, user);
    return true;
}

} // namespace velmora::TLSCertificateCheck
