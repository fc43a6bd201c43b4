/*
 * Converts between QString and byte strings, either as UTF-8 through Qt or as a numbered code page
 * through iconv, and does form-style URL escaping and unescaping. Every encode or decode throws
 * the client's exception when a conversion fails. The Len functions run the full conversion and
 * measure its result. UrlEncodeW and UrlDecodeW pick the bytes through the same UTF-8 or code page
 * choice as ToBytes, then escape or unescape them.
 */
#include "net/quaro/http_encoder.h"

#include "net/quaro/http_exception.h"

#include <QStringDecoder>

#include <iconv.h>

#include <cerrno>

namespace Quaro {
namespace {

// Whole-buffer iconv; false on any character that does not convert.
bool Iconv(const char* to, const char* from, const std::string& in, std::string* out) {
    // An unknown code page name fails here, and the caller reports it as code 600 or 601, the same
    // as a character that does not convert.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out->clear();
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[4096];
    bool ok = true;
    for (;;) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        // With empty input, the single call passes null input, which writes only any reset
        // sequence the target needs.
        const size_t rc = srcLeft ? iconv(cd, &src, &srcLeft, &dst, &dstLeft)
                                  : iconv(cd, nullptr, nullptr, &dst, &dstLeft);
        // Whatever was produced is kept even when the call then fails.
        out->append(buf, sizeof buf - dstLeft);
        if (rc != static_cast<size_t>(-1)) {
            if (srcLeft == 0) break;
            continue;
        }
        // E2BIG means buf is full. Its bytes are already appended, so the loop goes round with an
        // empty buf from where src stopped.
        if (errno == E2BIG) continue;
        // Any other error, such as invalid or incomplete input, fails the whole conversion.
        ok = false;
        break;
    }
    iconv_close(cd);
    return ok;
}

// For example, 1252 becomes "CP1252", the name handed to iconv.
std::string CodePageName(unsigned codePage) { return "CP" + std::to_string(codePage); }

// Only the low four bits are used. UrlEncodeA passes c >> 4 and then c, so 0xC3 gives 'C' and then
// '3'.
char Hex(unsigned v) { return "0123456789ABCDEF"[v & 15]; }

// -1 marks a character that is not a hex digit, which UrlDecodeA treats as a malformed escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Only ASCII letters and digits pass unescaped, so '-', '.', '_' and '~' are escaped too.
bool Bare(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string CHttpEncoderW::AnsiEncode(const QString& text, unsigned codePage) {
    // Code page 0 is UTF-8 through Qt, which never fails here.
    if (codePage == 0) return text.toStdString();
    std::string out;
    if (!Iconv(CodePageName(codePage).c_str(), "UTF-8", text.toStdString(), &out))
        ThrowHttpError(HTTPCLIENT_ERR_WIDECHARTOMULTIBYTE_FAILED, EILSEQ);
    return out;
}

QString CHttpEncoderW::AnsiDecode(const std::string& bytes, unsigned codePage) {
    if (codePage == 0) {
        // Invalid UTF-8 under code page 0 is reported as 601, not 110 as in Utf8Decode.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text =
            decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        if (decoder.hasError()) ThrowHttpError(HTTPCLIENT_ERR_MULTIBYTETOWIDECHAR_FAILED, EILSEQ);
        return text;
    }
    std::string utf8;
    if (!Iconv("UTF-8", CodePageName(codePage).c_str(), bytes, &utf8))
        ThrowHttpError(HTTPCLIENT_ERR_MULTIBYTETOWIDECHAR_FAILED, EILSEQ);
    return QString::fromStdString(utf8);
}

// The text is converted in full and then thrown away, so the cost equals the conversion's cost.
std::size_t CHttpEncoderW::AnsiEncodeLen(const QString& text, unsigned codePage) {
    return AnsiEncode(text, codePage).size();
}

std::size_t CHttpEncoderW::AnsiDecodeLen(const std::string& bytes, unsigned codePage) {
    // The result counts UTF-16 code units of the decoded QString, not characters.
    return static_cast<std::size_t>(AnsiDecode(bytes, codePage).size());
}

std::string CHttpEncoderW::Utf8Encode(const QString& text) { return text.toStdString(); }

QString CHttpEncoderW::Utf8Decode(const std::string& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text =
        decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) ThrowHttpError(HTTPCLIENT_ERR_INVALID_UTF8_CHARACTER);
    return text;
}

std::string CHttpEncoderW::ToBytes(const QString& text, bool utf8, unsigned codePage) {
    return utf8 ? Utf8Encode(text) : AnsiEncode(text, codePage);
}

std::string CHttpEncoderW::UrlEncodeA(const std::string& bytes) {
    std::string out;
    // Three bytes out per byte in is the worst case, when every byte becomes "%XX".
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) {
        if (Bare(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += Hex(c >> 4);
            out += Hex(c);
        }
    }
    return out;
}

std::string CHttpEncoderW::UrlEncodeW(const QString& text, bool utf8, unsigned codePage) {
    return UrlEncodeA(ToBytes(text, utf8, codePage));
}

std::size_t CHttpEncoderW::UrlEncodeLen(const QString& text, bool utf8, unsigned codePage) {
    return UrlEncodeW(text, utf8, codePage).size();
}

std::string CHttpEncoderW::UrlDecodeA(const std::string& encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits are bounds-checked, so a trailing "%" or "%4" throws 109 instead of
            // reading past the end.
            const int hi = i + 1 < encoded.size() ? HexValue(encoded[i + 1]) : -1;
            const int lo = i + 2 < encoded.size() ? HexValue(encoded[i + 2]) : -1;
            if (hi < 0 || lo < 0) ThrowHttpError(HTTPCLIENT_ERR_ENCODED_URL_NOT_VALID);
            // For example, "%41" gives 'A'. Adding 2 skips the two digits, and the loop's
            // increment skips the rest.
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            // Any other character passes unchanged, even one that UrlEncodeA would have escaped.
            out += c;
        }
    }
    return out;
}

QString CHttpEncoderW::UrlDecodeW(const std::string& encoded, bool utf8, unsigned codePage) {
    // The raw bytes are then read as UTF-8 (110 on error) or in the code page (601 on error).
    const std::string bytes = UrlDecodeA(encoded);
    return utf8 ? Utf8Decode(bytes) : AnsiDecode(bytes, codePage);
}

}  // namespace Quaro
