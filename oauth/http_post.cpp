#include "oauth/http_post.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <memory>
#include <mutex>

#include "platform/text.h"
#include "platform/trust_roots.h"

namespace quillpost {
namespace {

constexpr std::size_t kBodyLimit = 1024 * 1024;

void InitializeCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    std::string body;
    std::stop_token stop;
    const std::string* extraCaFile = nullptr;
    bool trustFailed = false;
};

std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer->body.size() + bytes > kBodyLimit) return 0;  // ends the transfer as a write error
    transfer->body.append(data, bytes);
    return bytes;
}

int CheckStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

// The same roots as the mail session: the system's store (the ROOT store on
// Windows) and the extra CA file.
CURLcode SetUpTrust(CURL*, void* sslContext, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    auto* context = static_cast<SSL_CTX*>(sslContext);
    if (!LoadSystemTrustRoots(context)) transfer->trustFailed = true;
    if (!transfer->extraCaFile->empty() &&
        SSL_CTX_load_verify_locations(context, transfer->extraCaFile->c_str(), nullptr) != 1) {
        transfer->trustFailed = true;
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

struct CurlFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    void operator()(char* text) const { curl_free(text); }
};

std::string HostOf(const std::string& url) {
    std::string_view rest = std::string_view(url).substr(8);
    return std::string(rest.substr(0, rest.find_first_of("/?#")));
}

}  // namespace

std::string FormEncode(const FormFields& fields) {
    InitializeCurlOnce();
    std::string encoded;
    for (const auto& [name, value] : fields) {
        if (!encoded.empty()) encoded += '&';
        std::unique_ptr<char, CurlFree> n(curl_easy_escape(nullptr, name.data(), static_cast<int>(name.size())));
        std::unique_ptr<char, CurlFree> v(curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size())));
        if (!n || !v) return {};
        encoded += n.get();
        encoded += '=';
        encoded += v.get();
    }
    return encoded;
}

Result<HttpResponse> PostForm(const std::string& url, const FormFields& fields, const HttpOptions& options,
                              std::stop_token stop) {
    if (!StartsWithIgnoringCase(url, "https://") || url.size() <= 8)
        return Failure<>{"the identity provider's address " + url + " does not start with https://"};
    InitializeCurlOnce();
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) return Failure<>{"HTTPS could not be set up"};
    Transfer transfer;
    transfer.stop = stop;
    transfer.extraCaFile = &options.extraCaFile;
    const std::string body = FormEncode(fields);
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Quillpost");
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, CheckStop);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // No bundle of libcurl's own: the roots come from SetUpTrust alone.
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, SetUpTrust);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &transfer);
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        const std::string host = HostOf(url);
        if (result == CURLE_ABORTED_BY_CALLBACK) return Failure<>{"cancelled"};
        const std::string why = errorText[0] ? errorText : curl_easy_strerror(result);
        if (result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CACERT_BADFILE || transfer.trustFailed)
            return Failure<>{"the certificate of " + host + " is not accepted (" + why + ")"};
        return Failure<>{"the identity provider " + host + " could not be reached (" + why + ")"};
    }
    HttpResponse response;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(transfer.body);
    return response;
}

}  // namespace quillpost
