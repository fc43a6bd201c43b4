#pragma once
// Text to bytes and back, and URL encoding. Code page 0 is the local narrow
// encoding, which is UTF-8 here; other Windows code page numbers go through
// iconv ("CP936", "CP1252", ...).

#include <QString>

#include <string>

namespace Quaro {

class CHttpEncoderW {
public:
    // 600 when a character has no form in the code page.
    static std::string AnsiEncode(const QString& text, unsigned codePage = 0);
    // 601 when the bytes are not valid in the code page.
    static QString AnsiDecode(const std::string& bytes, unsigned codePage = 0);
    static std::size_t AnsiEncodeLen(const QString& text, unsigned codePage = 0);
    static std::size_t AnsiDecodeLen(const std::string& bytes, unsigned codePage = 0);

    static std::string Utf8Encode(const QString& text);
    // 110 on an invalid sequence.
    static QString Utf8Decode(const std::string& bytes);

    // The bytes of text as they go on the wire: UTF-8 or the code page.
    static std::string ToBytes(const QString& text, bool utf8, unsigned codePage);

    // Letters and digits stay, a blank becomes "+", every other byte "%XX".
    static std::string UrlEncodeA(const std::string& bytes);
    static std::string UrlEncodeW(const QString& text, bool utf8, unsigned codePage = 0);
    // 109 on a malformed escape.
    static std::string UrlDecodeA(const std::string& encoded);
    static QString UrlDecodeW(const std::string& encoded, bool utf8, unsigned codePage = 0);
    static std::size_t UrlEncodeLen(const QString& text, bool utf8, unsigned codePage = 0);
};

}  // namespace Quaro
