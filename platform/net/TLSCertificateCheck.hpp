#pragma once

#include <openssl/types.h>

namespace velmora {

// The certificate check a request puts on the TLS context libcurl makes for it.
// This program does not link libssl: no launch needs TLS, and libcurl, opened
// with the first request, brings its own libssl in. The one function of it
// called here is looked up in that library, as loaded.
namespace TLSCertificateCheck {

using Check = int (*)(X509_STORE_CTX* store, void* user);

// libssl's file name, as libcurl loads it.
inline constexpr const char* libssl = "libssl.so.3";

// Puts `check` (with `user`) in place of OpenSSL's chain check on `context`,
// through `library`, which is only looked for among the libraries already
// loaded (the one that made the context). False when it is not loaded or has
// no such function: the context then has no check of ours, and the request
// must not go on.
bool install(SSL_CTX* context, Check check, void* user, const char* library = libssl);

} // namespace TLSCertificateCheck

} // namespace velmora
