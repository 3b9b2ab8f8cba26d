#pragma once

#include <curl/curl.h>

#include <memory>

namespace velmora {

// Owners of libcurl's handles, released with their own clean-up calls.
struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlURLDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlStringList = std::unique_ptr<curl_slist, CurlSlistDeleter>;
using CurlURLHandle = std::unique_ptr<CURLU, CurlURLDeleter>;

} // namespace velmora
