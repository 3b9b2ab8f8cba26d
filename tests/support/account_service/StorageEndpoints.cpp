// The signed storage URLs the sync functions hand out: a PUT uploads one object's bytes, a GET
// downloads them. Neither carries a bearer token; the URL's signature (method, object path, byte
// count, expiry) is the authorisation. Objects are files in the service's storage folder, named by
// the service; nothing of a request's text becomes part of a file name.
#include "tests/support/account_service/ServiceContext.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace velmora::testing::account_service {

namespace storage_endpoints {

void refuse(httplib::Response& response, int status, std::string_view word, const std::string& message) {
    replyJSON(response, status, {{"error", word}, {"message", message}});
}

// The folder exists as a real folder (no link) that only the user can enter.
void prepareStorageFolder(const std::filesystem::path& folder) {
    const std::filesystem::file_status status = std::filesystem::symlink_status(folder);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
        throw std::runtime_error("test account service: the storage folder is not a folder");
    }
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
}

std::optional<std::int64_t> decimal(const std::string& text) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoll(text);
}

struct StoredObject {
    std::string path;
    std::int64_t size = 0;
    std::string fileName;
    bool uploaded = false;
};

std::optional<StoredObject> objectAt(ServiceContext& ctx, const std::string& path) REQUIRES(ctx.mutex) {
    Statement read = ctx.database.prepare("SELECT size, file_name, uploaded FROM storage_objects WHERE path = ?");
    read.bind(1, std::string_view(path));
    if (!read.step()) return std::nullopt;
    return StoredObject{path, read.integer(0), read.text(1), read.integer(2) != 0};
}

// Checks the URL's signature and expiry for the method; writes the 403 and answers false.
bool signatureHolds(ServiceContext& ctx, const httplib::Request& request, std::string_view method,
                    const StoredObject& object, httplib::Response& response) {
    const std::optional<std::int64_t> expiresAt = decimal(request.get_param_value("expires"));
    const std::string signature = request.get_param_value("sig");
    if (!expiresAt || !sameSecret(signature, storageSignature(ctx, method, object.path, object.size, *expiresAt))) {
        refuse(response, 403, "invalid_signature", "the signature does not match");
        return false;
    }
    if (*expiresAt < ctx.now()) {
        refuse(response, 403, "signature_expired", "the signed URL has expired");
        return false;
    }
    return true;
}

// Writes the bytes beside the object's file and moves them into place, so a reader never sees half.
bool writeObject(const std::filesystem::path& file, const std::string& bytes) {
    const std::filesystem::path partial = file.string() + ".part";
    const int descriptor = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) return false;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t step = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (step <= 0) break;
        written += static_cast<std::size_t>(step);
    }
    const bool complete = ::close(descriptor) == 0 && written == bytes.size();
    std::error_code failure;
    if (complete) std::filesystem::rename(partial, file, failure);
    if (!complete || failure) {
        std::filesystem::remove(partial, failure);
        return false;
    }
    return true;
}

void upload(ServiceContext& ctx, const httplib::Request& request, httplib::Response& response) REQUIRES(ctx.mutex) {
    const std::optional<StoredObject> object = objectAt(ctx, request.matches[1].str());
    if (!object) return refuse(response, 403, "invalid_signature", "the signature does not match");
    if (!signatureHolds(ctx, request, "PUT", *object, response)) return;
    if (static_cast<std::int64_t>(request.body.size()) != object->size) {
        return refuse(response, 400, "size_mismatch",
                      "the body is " + std::to_string(request.body.size()) + " bytes; the upload was signed for " +
                          std::to_string(object->size));
    }
    if (!writeObject(storageFile(ctx, object->fileName), request.body)) {
        return refuse(response, 500, "storage_failed", "the object could not be written");
    }
    Statement mark = ctx.database.prepare("UPDATE storage_objects SET uploaded = 1 WHERE path = ?");
    mark.bind(1, std::string_view(object->path));
    mark.step();
    replyJSON(response, 200, {{"path", object->path}});
}

void download(ServiceContext& ctx, const httplib::Request& request, httplib::Response& response)
    REQUIRES(ctx.mutex) {
    const std::optional<StoredObject> object = objectAt(ctx, request.matches[1].str());
    if (!object || !object->uploaded) return refuse(response, 404, "not_found", "no such object");
    if (!signatureHolds(ctx, request, "GET", *object, response)) return;
    std::ifstream file(storageFile(ctx, object->fileName), std::ios::binary);
    if (!file) return refuse(response, 404, "not_found", "no such object");
    // Read whole, not a character at a time: objects run to hundreds of megabytes.
    std::ostringstream bytes;
    bytes << file.rdbuf();
    response.status = 200;
    response.set_content(std::move(bytes).str(), "application/octet-stream");
}

} // namespace storage_endpoints

void installStorageEndpoints(ServiceRoutes& server, ServiceContext& ctx) {
    using namespace storage_endpoints;
    prepareStorageFolder(ctx.storageFolder);
    const std::string pattern = std::string(storageRoute) + "/(.+)";
    server.Put(pattern, [&ctx](const httplib::Request& request, httplib::Response& response) {
        MutexLock lock(ctx.mutex);
        upload(ctx, request, response);
    });
    server.Get(pattern, [&ctx](const httplib::Request& request, httplib::Response& response) {
        MutexLock lock(ctx.mutex);
        download(ctx, request, response);
    });
}

} // namespace velmora::testing::account_service
