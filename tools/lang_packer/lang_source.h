#pragma once
// The translators' source of one section: UTF-8 lines "key = value".
// Blank lines and lines starting with '#' are skipped; in a value "\n" is a
// line break, "\t" a tab and "\\" a backslash. A duplicated key, a line
// without '=' or a value the reader would cut is an error, so a slip in a
// translation stops the build instead of shipping silently.

#include "base/language_file.h"

#include <QString>

namespace kivtools {

bool ParseLangSource(const QByteArray& utf8, kiv::LanguageSection* out, QString* error);

}  // namespace kivtools
