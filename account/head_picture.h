#pragma once
// The account's head picture: fetched from the address a QQ or WeChat login
// gave into a file of its own, and put in place of the old "head" only once
// it arrived whole and reads as a picture, so a failed fetch loses nothing.

#include <QString>

#include <cstdint>

namespace kiv {

inline constexpr char kHeadPictureName[] = "head";
inline constexpr std::uint64_t kHeadPictureMaxBytes = 4 * 1024 * 1024;

// Downloads url (http or https only) into a new file in folder. The file's
// path when at most maxBytes arrived and they decode as a picture; empty
// otherwise, with nothing left behind.
QString DownloadHeadPicture(const QString& url, const QString& folder,
                            std::uint64_t maxBytes = kHeadPictureMaxBytes);

// Puts a downloaded picture in place of folder/"head" in one step. Its new
// path, or empty when that failed (the old picture then stays and the
// download is removed).
QString InstallHeadPicture(const QString& downloaded, const QString& folder);

}  // namespace kiv
