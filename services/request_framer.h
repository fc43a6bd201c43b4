#pragma once
// Where one HTTP/1.1 request ends in the bytes a client has sent: the head,
// then a body by Content-Length, by chunks, or (for a method that carries a
// body and gives neither) to the end of the stream. Every body is held to a
// cap while it arrives, so an oversized one is refused before it is kept.

#include <cstddef>
#include <string>
#include <string_view>

namespace kiv::services {

class RequestFramer {
public:
    enum class State { NeedMore, Complete, BadRequest, HeadTooLarge, BodyTooLarge };

    RequestFramer(std::size_t maxHead, std::size_t maxBody)
        : maxHead_(maxHead), maxBody_(maxBody) {}

    // Looks at everything received for this request so far (bytes start at
    // its first byte and may run on into the next one).
    State Scan(std::string_view bytes);
    // The client closed its side: a body read to the end is complete now.
    State Ended(std::string_view bytes);
    // Forgets the request, ready for the next one.
    void Reset();

    bool HeadDone() const { return headDone_; }
    // The bytes of the request (head and body) once it is Complete.
    std::size_t RequestSize() const { return size_; }
    bool WantsContinue() const { return wantsContinue_; }
    // The value of the last X-Forwarded-For header, or empty.
    const std::string& ForwardedFor() const { return forwardedFor_; }

private:
    enum class Body { None, Length, Chunked, ToEnd };
    enum class Chunk { Size, Data, End };
    State ParseHead(std::string_view head);
    State ScanChunks(std::string_view bytes);

    std::size_t maxHead_;
    std::size_t maxBody_;
    bool headDone_ = false;
    std::size_t scanned_ = 0;
    std::size_t headSize_ = 0;
    std::size_t size_ = 0;
    Body body_ = Body::None;
    std::size_t length_ = 0;
    bool wantsContinue_ = false;
    std::string forwardedFor_;
    Chunk chunk_ = Chunk::Size;
    std::size_t pos_ = 0;
    std::size_t chunkLeft_ = 0;
    std::size_t decoded_ = 0;
};

}  // namespace kiv::services
