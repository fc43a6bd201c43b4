#pragma once
// What the request half of the HTTP client (http_client.cpp) and its sliced
// post (http_post.cpp) share: the record of a running post and the guard
// that hands every failure to the caller as the client's own exception.

#include "net/quaro/curl_stream.h"
#include "net/quaro/http_client.h"
#include "net/quaro/http_exception.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace Quaro {

// A running post: the request, the files it reads and where it stands.
struct CHttpClientT::PostContext {
    bool multipart = false;
    std::unique_ptr<CurlStream> stream;
    std::vector<int> files;          // per parameter; -1 for text or a file that did not open
    std::vector<std::string> mimes;  // per parameter; empty for text
    std::vector<std::uint64_t> sizes;
    bool hasCurrent = false;
    std::size_t current = 0;
    std::string text;  // the current text value's bytes
    std::size_t textSent = 0;

    ~PostContext();  // closes the files
};

// Foreign exceptions leave a request operation as the client's own.
template <typename F>
auto Guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const httpclientexceptionW&) {
        throw;
    } catch (const std::bad_alloc&) {
        ThrowHttpError(HTTPCLIENT_ERR_OUT_OF_MEMORY);
    } catch (const std::exception&) {
        ThrowHttpError(HTTPCLIENT_ERR_STD_EXCEPTION);
    } catch (...) {
        ThrowHttpError(HTTPCLIENT_ERR_UNEXPECTED_ERROR);
    }
}

}  // namespace Quaro
