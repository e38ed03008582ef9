#pragma once

#include <chrono>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace quillpost {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// One answer of an identity provider: an HTTP status came back.
struct HttpResponse {
    long status = 0;
    std::string body;
};

struct HttpOptions {
    std::string extraCaFile;  // PEM roots trusted besides the system's; may be empty
    std::chrono::milliseconds timeout{30'000};
};

// POSTs the fields as application/x-www-form-urlencoded over HTTPS (libcurl),
// with the server's certificate checked against the system's roots and the
// extra CA file. Addresses other than https:// are refused, and no redirect is
// followed. A stop request ends the transfer at once. The failure (no status
// came back) says why in plain words.
Result<HttpResponse> PostForm(const std::string& url, const FormFields& fields, const HttpOptions& options,
                              std::stop_token stop);

// The fields as a query or form body, each name and value percent-encoded.
std::string FormEncode(const FormFields& fields);

}  // namespace quillpost
