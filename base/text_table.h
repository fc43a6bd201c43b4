#pragma once
// Language texts by key. The language file sits in "language/" beside the
// executable; the build's code page picks which one.

#include <QString>

namespace kiv {

// 936 reads the Simplified Chinese table, 950 the Traditional one.
inline constexpr int kLanguageCodePage = 936;
// Every value handed out fits a buffer of this many characters (one for the NUL).
inline constexpr int kTextBufferChars = 260;

inline constexpr const char* kTextSection = "Text";
inline constexpr const char* kMessageSection = "Message";

// "cn.dat" for 936, "tw.dat" for 950, empty otherwise.
QString LanguageFileName(int codePage);
// The language web pages are asked for and shown in (the web engine's
// locale, its Accept-Language): "zh-CN" for 936, "zh-TW" for 950, empty
// otherwise. The table and the pages thus always speak the same script.
QString WebLanguage(int codePage = kLanguageCodePage);
// The application folder joined with "language/" and the file name; for an
// unknown code page this names the folder itself, which no lookup can open.
QString LanguageFilePath(int codePage = kLanguageCodePage);

// Points every lookup at another file; an empty path goes back to
// LanguageFilePath(). For tests and tools that bring their own table.
void SetLanguageFileOverride(const QString& path);

// The value of key in section, or defaultText when there is none; either is
// cut to bufferChars - 1 characters. The file is opened anew on every call,
// so a replaced file takes effect at once.
bool LookupText(const QString& section, const QString& key, const QString& defaultText,
                QString* out, int bufferChars);

// A plain text of the "Text" section; empty when absent.
QString GetText(const QString& key);

}  // namespace kiv
