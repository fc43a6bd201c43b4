#pragma once
// The one exception of the HTTP client: the library's error code, its
// message and the system's error number (0 where none applies).

#include <QString>

#include <cstdint>
#include <exception>
#include <string>

namespace Quaro {

enum HttpErrorCode : std::uint32_t {
    HTTPCLIENT_ERR_NOT_SPECIFIED = 0,  // argument errors, with their own message
    HTTPCLIENT_ERR_UNEXPECTED_ERROR = 100,
    HTTPCLIENT_ERR_OUT_OF_RANGE = 101,
    HTTPCLIENT_ERR_OUT_OF_MEMORY = 102,
    HTTPCLIENT_ERR_INVALID_URL = 103,
    HTTPCLIENT_ERR_POST_NOT_STARTED = 104,
    HTTPCLIENT_ERR_READ_UNEXPECTED_SIZE = 105,
    HTTPCLIENT_ERR_POST_NOT_FINISHED = 106,
    HTTPCLIENT_ERR_INVALID_PORT = 107,
    HTTPCLIENT_ERR_STD_EXCEPTION = 108,
    HTTPCLIENT_ERR_ENCODED_URL_NOT_VALID = 109,
    HTTPCLIENT_ERR_INVALID_UTF8_CHARACTER = 110,
    HTTPCLIENT_ERR_UNEXPECTED_ARITHMETIC_ERROR = 111,
    HTTPCLIENT_ERR_ARITHMETIC_OVERFLOW = 112,
    HTTPCLIENT_ERR_INT_DIVIDE_BY_ZERO = 113,
    HTTPCLIENT_ERR_FILE_ALEADY_EXISTS = 114,
    HTTPCLIENT_ERR_QUERYINFO_FAILED = 400,
    HTTPCLIENT_ERR_INTERNETREADFILE_FAILED = 401,
    HTTPCLIENT_ERR_INTERNETOPEN_FAILED = 402,
    HTTPCLIENT_ERR_INTERNETCONNECT_FAILED = 403,
    HTTPCLIENT_ERR_HTTPOPENREQUEST_FAILED = 404,
    HTTPCLIENT_ERR_HTTPADDREQUESTHEADERS_FAILED = 405,
    HTTPCLIENT_ERR_HTTPSENDREQUEST_FAILED = 406,
    HTTPCLIENT_ERR_HTTPSENDREQUESTEX_FAILED = 407,
    HTTPCLIENT_ERR_INTERNETWRITEFILE_FAILED = 408,
    HTTPCLIENT_ERR_HTTPENDREQUEST_FAILED = 409,
    HTTPCLIENT_ERR_INTERNETSETOPTION_FAILED = 410,
    HTTPCLIENT_ERR_WIDECHARTOMULTIBYTE_FAILED = 600,
    HTTPCLIENT_ERR_MULTIBYTETOWIDECHAR_FAILED = 601,
    HTTPCLIENT_ERR_READFILE_FAILED = 602,
    HTTPCLIENT_ERR_OPENFILE_FAILED = 603,
    HTTPCLIENT_ERR_SETFILEPOINTER_FAILED = 604,
    HTTPCLIENT_ERR_GETFILESIZE_FAILED = 605,
    HTTPCLIENT_ERR_WRITEFILE_FAILED = 606,
    HTTPCLIENT_ERR_USER = 1000,
};

// The table text of a code ("%s" left in where a path belongs).
QString HttpErrorMessage(std::uint32_t code);

class httpclientexceptionW : public std::exception {
public:
    httpclientexceptionW(std::uint32_t code, QString message, int osError = 0);

    std::uint32_t ErrorCode() const { return code_; }
    const QString& ErrorMessage() const { return message_; }
    int OsError() const { return osError_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    std::uint32_t code_;
    QString message_;
    int osError_;
    std::string utf8_;
};

// Throws code with its table message; a path fills the "%s" (at most 511
// characters in all).
[[noreturn]] void ThrowHttpError(std::uint32_t code, int osError = 0,
                                 const QString& path = QString());
// Argument errors: "Class::Method: fault", code 0.
[[noreturn]] void ThrowArgError(const char* classAndMethod, const char* fault);

}  // namespace Quaro
