#pragma once
// The reply of a request: status, headers and a body read as the caller
// goes. It owns the request it came from.

#include "net/quaro/http_map.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace Quaro {

class CurlStream;

class CHttpResponseT {
public:
    static constexpr std::uint32_t kSaveChunk = 10240;

    explicit CHttpResponseT(std::unique_ptr<CurlStream> stream);
    ~CHttpResponseT();
    CHttpResponseT(const CHttpResponseT&) = delete;
    CHttpResponseT& operator=(const CHttpResponseT&) = delete;

    std::uint32_t GetStatus();
    QString GetStatusText();
    std::size_t GetHeaderCount(const QString& name);
    // Value number index of the header, null when the server sent none.
    std::optional<QString> GetHeader(const QString& name, std::size_t index = 0);
    // False when the server announced no length.
    bool GetContentLength(std::uint64_t& length);
    // Bytes read into buffer, 0 at the end of the body; 401 on failure.
    std::uint32_t ReadContent(void* buffer, std::uint32_t size);
    // Copies the rest of the body into a file: 114 when it exists and
    // overwrite is false, 603 when it cannot be created, 606 on a failed write.
    void SaveContent(const QString& path, bool overwrite = false);

private:
    void LoadHeaders();

    std::unique_ptr<CurlStream> stream_;
    std::optional<std::uint32_t> status_;
    bool headersLoaded_ = false;
    CHttpClientMapT headers_;
};

}  // namespace Quaro
