/*
 * Turns error codes into English messages from three tables, one for each hundred (1xx, 4xx, 6xx),
 * each indexed by code % 100. It also builds the exception, which holds the code, the message, the
 * system error number and a UTF-8 copy of the message for what(). ThrowHttpError fills a path into
 * the message's "%s" and cuts the message to length. ThrowArgError writes its own text under code
 * 0.
 */
#include "net/quaro/http_exception.h"

#include <array>

namespace Quaro {
namespace {

// Entry k is the message of code 100 + k, so the order must follow the enum from 100 to 114.
constexpr std::array<const char*, 15> kGeneral = {
    "Unexpected error occurred.",
    "The index is out of range.",
    "Out of memory.",
    "The requested URL is not a valid URL.",
    "The post context is not started yet.",
    "Couldn't read expected bytes from a file.",
    "The post context has not been finished yet.",
    "The port number is not valid.",
    "std::exception occurred.",
    "The encoded URL is not valid.",
    "The UTF8 string contains an invalid character.",
    "An unexpected arithmetic error has been occurred.",
    "An arithmetic overflow error has been occurred.",
    "An interger divide by zero exception has been occurred.",
    "The file (%s) aleady exists.",
};

// Entry k is the message of code 400 + k, from 400 to 410.
constexpr std::array<const char*, 11> kTransport = {
    "::HttpQueryInfo failed.",   "::InternetReadFile failed.",  "::InternetOpen failed.",
    "::InternetConnect failed.", "::HttpOpenRequest failed.",   "::HttpAddRequestHeaders failed.",
    "::HttpSendRequest failed.", "::HttpSendRequestEx failed.", "::InternetWriteFile failed.",
    "::HttpEndRequest failed.",  "::InternetSetOption failed.",
};

// Entry k is the message of code 600 + k. The "%s" entries get the path filled in by
// ThrowHttpError.
constexpr std::array<const char*, 7> kFile = {
    "::WideCharToMultiByte failed.",
    "::MultiByteToWideChar failed.",
    "::ReadFile failed.",
    "OpenFile (::CreateFile) failed (\"%s\").",
    "::SetFilePointer failed.",
    "::GetFileSize failed (\"%s\").",
    "::WriteFile failed (\"%s\").",
};

// The limit applies after the path is put in, so a long path cuts the message short.
constexpr int kMaxMessage = 511;

template <std::size_t N>
const char* Pick(const std::array<const char*, N>& table, std::uint32_t index) {
    // An index past the table gives nullptr and so "Not specified". For example, code 115 gets
    // "Not specified".
    return index < N ? table[index] : nullptr;
}

}  // namespace

QString HttpErrorMessage(std::uint32_t code) {
    if (code >= HTTPCLIENT_ERR_USER) return QStringLiteral("user-defined error message");
    const char* text = nullptr;
    // Codes outside these ranges, including 0 and 200 to 399, also get "Not specified".
    if (code >= 100 && code < 200)
        text = Pick(kGeneral, code % 100);
    else if (code >= 400 && code < 500)
        text = Pick(kTransport, code % 100);
    else if (code >= 600 && code < 700)
        text = Pick(kFile, code % 100);
    return text ? QString::fromLatin1(text) : QStringLiteral("Not specified");
}

httpclientexceptionW::httpclientexceptionW(std::uint32_t code, QString message, int osError)
    : code_(code), message_(std::move(message)), osError_(osError), utf8_(message_.toStdString()) {}

void ThrowHttpError(std::uint32_t code, int osError, const QString& path) {
    QString message = HttpErrorMessage(code);
    // Every "%s" is replaced. With an empty path the placeholder simply disappears.
    if (message.contains(QLatin1String("%s"))) message.replace(QLatin1String("%s"), path);
    throw httpclientexceptionW(code, message.left(kMaxMessage), osError);
}

void ThrowArgError(const char* classAndMethod, const char* fault) {
    // This text comes from no table and is never cut to length.
    throw httpclientexceptionW(
        HTTPCLIENT_ERR_NOT_SPECIFIED,
        QString::fromLatin1(classAndMethod) + QStringLiteral(": ") + QString::fromLatin1(fault));
}

}  // namespace Quaro
