/*
 * Sets up the certificates a local TLS server needs, inside one private folder. A signing
 * authority is read back from disk when its key and certificate both parse, and otherwise made
 * anew as a pair. A fresh server key and certificate are then built, signed with that authority
 * and written out. Certificates take shape in a fixed order: public key and subject first, then
 * issuer and extensions, and the signature last, because it covers all the rest. Failures checked
 * here surface as exceptions, and the owning handles free their OpenSSL objects on the way out.
 */
#include "tests/support/account_service/ServiceContext.hpp"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/rand.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

namespace velmora::testing::account_service {

namespace service_certificates {

// A deleter type without state, so the handle stays the size of a pointer and the key is freed
// even when fail() throws halfway through a build.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using KeyHandle = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertificateHandle = std::unique_ptr<X509, CertificateFree>;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("test account service: " + what); }

// The folder exists, is a real folder (no link), is the user's own and open to nobody else.
void ensurePrivateFolder(const std::filesystem::path& folder) {
    // mkdir makes one level only, so the parent must already exist. EEXIST is let through because
    // a folder from an earlier start is welcome; the checks below decide whether it may be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) fail("cannot create " + folder.string());
    struct stat info {};
    // lstat looks at the path itself, not at what a link points to, so a symbolic link to a folder
    // fails S_ISDIR here, where stat would accept it.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) fail(folder.string() + " is not a folder");
    if (info.st_uid != ::geteuid()) fail(folder.string() + " belongs to another user");
    if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) fail("cannot make the folder private");
}

KeyHandle newKey() {
    KeyHandle key(EVP_EC_gen("P-256"));
    if (!key) fail("key generation failed");
    return key;
}

// The certificate must already carry its public key when the value is "hash", since that
// identifier is computed from the key. Call this before X509_sign, as an extension added later
// would not be covered by the signature.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr) fail("bad certificate extension " + value);
    // X509_add_ext stores a copy, at the end because of -1, so the extension made here still has
    // to be freed.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// Returns an unsigned certificate with no issuer and no extensions; the caller adds those and then
// signs. Validity is counted from the real system clock, not from the service's shifted one.
CertificateHandle newCertificate(EVP_PKEY* key, const std::string& commonName, long days) {
    CertificateHandle certificate(X509_new());
    if (!certificate) fail("X509_new failed");
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) fail("no random serial number");
    // Clearing the top bit keeps the number positive and within 16 bytes in its signed encoding: a
    // first byte of 0xF3 becomes 0x73.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    // Starting a day in the past lets a client whose clock runs somewhat behind accept the
    // certificate. With days = 30 the whole span is therefore 31 days.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), days * 24L * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    return certificate;
}

// The content goes to a neighbouring ".new" file that is renamed over the target only after a
// complete write, so a reader sees the old file or the new one, not half of one. The callback must
// return 1 for success, as the PEM_write functions do.
void writePEM(const std::filesystem::path& file, const std::function<int(FILE*)>& write) {
    const std::filesystem::path temporary = file.string() + ".new";
    FILE* out = std::fopen(temporary.c_str(), "wx");
    if (out == nullptr) {
        // Mode "x" refuses an existing file, so a ".new" left by an interrupted or failed write is
        // removed and the exclusive open tried once more.
        std::filesystem::remove(temporary);
        out = std::fopen(temporary.c_str(), "wx");
    }
    if (out == nullptr) fail("cannot write " + file.string());
    ::fchmod(::fileno(out), 0600);
    const bool written = write(out) == 1;
    // Buffered bytes may reach the disk only at fclose, so a full disk can show up here first; the
    // result counts as much as that of the write.
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) fail("cannot write " + file.string());
    std::filesystem::rename(temporary, file);
}

// Gives null both for a file that cannot be opened and for one that holds no readable key.
// prepareCertificates treats the two alike and makes a new authority.
KeyHandle readKey(const std::filesystem::path& file) {
    FILE* in = std::fopen(file.c_str(), "r");
    if (in == nullptr) return nullptr;
    KeyHandle key(PEM_read_PrivateKey(in, nullptr, nullptr, nullptr));
    std::fclose(in);
    return key;
}

CertificateHandle readCertificate(const std::filesystem::path& file) {
    FILE* in = std::fopen(file.c_str(), "r");
    if (in == nullptr) return nullptr;
    CertificateHandle certificate(PEM_read_X509(in, nullptr, nullptr, nullptr));
    std::fclose(in);
    return certificate;
}

} // namespace service_certificates

// dnsNames must hold at least one name, as the first becomes the server's common name. The
// authority's key path is not among the returned files.
ServiceCertificates prepareCertificates(const std::filesystem::path& folder, const std::vector<std::string>& dnsNames) {
    using namespace service_certificates;
    ensurePrivateFolder(folder);
    ServiceCertificates files{folder / "ca.pem", folder / "server.pem", folder / "server-key.pem"};
    const std::filesystem::path caKeyFile = folder / "ca-key.pem";

    KeyHandle caKey = readKey(caKeyFile);
    CertificateHandle caCertificate = readCertificate(files.caFile);
    // Half a pair is of no use, so if either file is missing or unreadable both are replaced.
    // Clients that trusted the former ca.pem must then load the new one.
    if (!caKey || !caCertificate) {
        caKey = newKey();
        caCertificate = newCertificate(caKey.get(), "Velmora test account service authority", 3650);
        // Subject and issuer are the same name, which makes this certificate self-signed; it is
        // also passed as its own issuer to addExtension.
        X509_set_issuer_name(caCertificate.get(), X509_get_subject_name(caCertificate.get()));
        addExtension(caCertificate.get(), caCertificate.get(), NID_basic_constraints, "critical,CA:TRUE");
        addExtension(caCertificate.get(), caCertificate.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(caCertificate.get(), caCertificate.get(), NID_subject_key_identifier, "hash");
        if (X509_sign(caCertificate.get(), caKey.get(), EVP_sha256()) == 0) fail("signing the authority failed");
        writePEM(caKeyFile, [&](FILE* out) {
            return PEM_write_PrivateKey(out, caKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
        });
        writePEM(files.caFile, [&](FILE* out) { return PEM_write_X509(out, caCertificate.get()); });
    }

    // The server's certificate is made anew at every start, for the names of this start.
    KeyHandle serverKey = newKey();
    CertificateHandle serverCertificate = newCertificate(serverKey.get(), dnsNames.front(), 30);
    // The issuer has to equal the authority's subject exactly, because clients find the signing
    // certificate by that name.
    X509_set_issuer_name(serverCertificate.get(), X509_get_subject_name(caCertificate.get()));
    std::string alternativeNames;
    for (const std::string& name : dnsNames) alternativeNames += "DNS:" + name + ",";
    alternativeNames += "DNS:localhost,IP:127.0.0.1";
    addExtension(serverCertificate.get(), caCertificate.get(), NID_subject_alt_name, alternativeNames);
    addExtension(serverCertificate.get(), caCertificate.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(serverCertificate.get(), caCertificate.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(serverCertificate.get(), caCertificate.get(), NID_ext_key_usage, "serverAuth");
    if (X509_sign(serverCertificate.get(), caKey.get(), EVP_sha256()) == 0) fail("signing the server failed");
    writePEM(files.keyFile, [&](FILE* out) {
        return PEM_write_PrivateKey(out, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    writePEM(files.certificateFile, [&](FILE* out) { return PEM_write_X509(out, serverCertificate.get()); });
    return files;
}

} // namespace velmora::testing::account_service
