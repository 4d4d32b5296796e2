// Requests that need libcurl (https, and http to a host name that needs a lookup), on its
// multi interface. libcurl is loaded on first use with dlopen, so that a program which only
// ever posts to loopback never maps it, nor the TLS and authentication libraries it pulls in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "trellis/services/http_client.h"

namespace trellis::http {

struct CurlApi;

/// Loads libcurl and runs curl_global_init the first time; null, with why in error, when the
/// library or one of its functions is missing. The outcome is kept for the whole process.
const CurlApi* loadCurl(std::string& error);

/// The libcurl transfers of one client. Owns its multi handle and every easy handle in it.
class CurlTransfers {
public:
    /// Uses api (from loadCurl, never null) for the life of the set.
    explicit CurlTransfers(const CurlApi& api);
    /// Drops every transfer still running.
    ~CurlTransfers();
    CurlTransfers(const CurlTransfers&) = delete;
    CurlTransfers& operator=(const CurlTransfers&) = delete;

    /// Starts request under id; false, with error, when libcurl refuses it.
    bool add(uint64_t id, const HttpRequest& request, std::string& error);
    /// Drops the transfer of id, if there is one.
    void remove(uint64_t id);
    /// Advances every transfer without waiting; appends the responses of those that finished.
    void perform(std::vector<HttpResponse>& finished);
    bool empty() const { return transfers_.empty(); }

    struct Transfer;  ///< one request in the set (defined with the libcurl calls)

private:
    const CurlApi& api_;
    void* multi_ = nullptr;  ///< the CURLM handle, or null when libcurl could not make one
    std::vector<std::unique_ptr<Transfer>> transfers_;
};

}  // namespace trellis::http
