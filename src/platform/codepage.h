// Texts are bytes in the Windows-1252 code page, as the program's files hold
// them. This is the one place where they meet Unicode: at the Qt boundary.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace qv {

char32_t cp1252_to_unicode(unsigned char byte);
// The byte for a code point; '?' for a code point the code page lacks.
char unicode_to_cp1252(char32_t code_point);

QString to_qstring(std::string_view cp1252_text);
std::string from_qstring(const QString& text);

} // namespace qv
