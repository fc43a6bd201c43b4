#include "services/request_framer.h"

#include <strings.h>

#include <algorithm>

namespace kiv::services {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kMaxChunkLine = 1024;
// Chunk framing may cost more bytes than it carries; beyond this the raw
// bytes are refused like a body over the cap.
constexpr std::size_t kMaxChunkOverhead = 64 * 1024;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool Is(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The methods the HTTP library reads a body for; any other must not carry one.
bool CarriesBody(std::string_view method) {
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" ||
           method == "PRI";
}

bool ParseDecimal(std::string_view s, std::size_t* out) {
    if (s.empty() || s.size() > 18) return false;
    std::size_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::size_t>(c - '0');
    }
    *out = v;
    return true;
}

bool ParseHex(std::string_view s, std::size_t* out) {
    if (s.empty() || s.size() > 15) return false;
    std::size_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * 16 + static_cast<std::size_t>(d);
    }
    *out = v;
    return true;
}

}  // namespace

void RequestFramer::Reset() { *this = RequestFramer(maxHead_, maxBody_); }

RequestFramer::State RequestFramer::Scan(std::string_view bytes) {
    if (!headDone_) {
        const std::size_t from = scanned_ > 3 ? scanned_ - 3 : 0;
        const auto end = bytes.find("\r\n\r\n", from);
        if (end == std::string_view::npos) {
            scanned_ = bytes.size();
            return bytes.size() > maxHead_ ? State::HeadTooLarge : State::NeedMore;
        }
        headSize_ = end + 4;
        if (headSize_ > maxHead_) return State::HeadTooLarge;
        const State s = ParseHead(bytes.substr(0, headSize_));
        if (s != State::NeedMore) return s;
        headDone_ = true;
        pos_ = headSize_;
    }
    const std::size_t received = bytes.size() - headSize_;
    switch (body_) {
        case Body::None:
            size_ = headSize_;
            return State::Complete;
        case Body::Length:
            if (received < length_) return State::NeedMore;
            size_ = headSize_ + length_;
            return State::Complete;
        case Body::ToEnd:
            return received > maxBody_ ? State::BodyTooLarge : State::NeedMore;
        case Body::Chunked:
            if (received > 2 * maxBody_ + kMaxChunkOverhead) return State::BodyTooLarge;
            return ScanChunks(bytes);
    }
    return State::BadRequest;
}

RequestFramer::State RequestFramer::Ended(std::string_view bytes) {
    if (!headDone_ || body_ != Body::ToEnd) return State::BadRequest;
    if (bytes.size() - headSize_ > maxBody_) return State::BodyTooLarge;
    size_ = bytes.size();
    return State::Complete;
}

RequestFramer::State RequestFramer::ParseHead(std::string_view head) {
    auto eol = head.find(kLineEnd);
    const std::string_view requestLine = head.substr(0, eol);
    const auto space = requestLine.find(' ');
    if (space == 0 || space == std::string_view::npos) return State::BadRequest;
    const std::string_view method = requestLine.substr(0, space);
    bool haveLength = false, chunked = false;
    std::size_t start = eol + kLineEnd.size();
    // The head ends with an empty line; every line before it is a header.
    while (start + kLineEnd.size() < head.size()) {
        eol = head.find(kLineEnd, start);
        const std::string_view line = head.substr(start, eol - start);
        start = eol + kLineEnd.size();
        const auto colon = line.find(':');
        // No folded lines and no header without a name.
        if (colon == 0 || colon == std::string_view::npos || line[0] == ' ' || line[0] == '\t')
            return State::BadRequest;
        const std::string_view name = line.substr(0, colon);
        if (name.back() == ' ' || name.back() == '\t') return State::BadRequest;
        const std::string_view value = Trim(line.substr(colon + 1));
        if (Is(name, "Content-Length")) {
            if (haveLength || !ParseDecimal(value, &length_)) return State::BadRequest;
            haveLength = true;
        } else if (Is(name, "Transfer-Encoding")) {
            // The library knows "chunked" alone; anything else would be
            // framed differently there than here.
            if (chunked || !Is(value, "chunked")) return State::BadRequest;
            chunked = true;
        } else if (Is(name, "Expect")) {
            wantsContinue_ = Is(value, "100-continue");
        } else if (Is(name, "X-Forwarded-For")) {
            forwardedFor_ = std::string(value);
        }
    }
    if (chunked && haveLength) return State::BadRequest;
    if (!CarriesBody(method)) {
        if (chunked || (haveLength && length_ > 0)) return State::BadRequest;
        body_ = Body::None;
        return State::NeedMore;
    }
    if (chunked)
        body_ = Body::Chunked;
    else if (haveLength)
        body_ = Body::Length;
    else
        body_ = Body::ToEnd;
    if (haveLength && length_ > maxBody_) return State::BodyTooLarge;
    return State::NeedMore;
}

RequestFramer::State RequestFramer::ScanChunks(std::string_view bytes) {
    for (;;) {
        switch (chunk_) {
            case Chunk::Size: {
                const auto eol = bytes.find(kLineEnd, pos_);
                if (eol == std::string_view::npos)
                    return bytes.size() - pos_ > kMaxChunkLine ? State::BadRequest
                                                               : State::NeedMore;
                if (eol - pos_ > kMaxChunkLine) return State::BadRequest;
                std::string_view line = bytes.substr(pos_, eol - pos_);
                line = Trim(line.substr(0, line.find(';')));
                std::size_t n = 0;
                if (!ParseHex(line, &n)) return State::BadRequest;
                if (n > maxBody_ || decoded_ + n > maxBody_) return State::BodyTooLarge;
                pos_ = eol + kLineEnd.size();
                chunkLeft_ = n;
                chunk_ = n == 0 ? Chunk::End : Chunk::Data;
                break;
            }
            case Chunk::Data:
                if (bytes.size() - pos_ < chunkLeft_ + kLineEnd.size()) return State::NeedMore;
                if (bytes.substr(pos_ + chunkLeft_, kLineEnd.size()) != kLineEnd)
                    return State::BadRequest;
                decoded_ += chunkLeft_;
                pos_ += chunkLeft_ + kLineEnd.size();
                chunk_ = Chunk::Size;
                break;
            case Chunk::End:
                // The library takes no trailers: the last chunk is followed
                // by the empty line.
                if (bytes.size() - pos_ < kLineEnd.size()) return State::NeedMore;
                if (bytes.substr(pos_, kLineEnd.size()) != kLineEnd) return State::BadRequest;
                size_ = pos_ + kLineEnd.size();
                return State::Complete;
        }
    }
}

}  // namespace kiv::services
