// Windows-1252 <-> Unicode. Only 0x80-0x9F differ from Latin-1; the five
// bytes the code page leaves undefined map to the C1 control of the same value.
#include "platform/codepage.h"

#include <QList>

#include <array>

namespace qv {

namespace codepage_detail {
namespace {
constexpr std::array<char16_t, 32> high_block = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};
} // namespace
} // namespace codepage_detail

// Every byte has a result. The five undefined ones become C1 controls, which unicode_to_cp1252
// finds in the same table, so any byte survives the round trip.
char32_t cp1252_to_unicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return codepage_detail::high_block[byte - 0x80];
    return byte;
}

char unicode_to_cp1252(char32_t code_point)
{
    // Code points 0x80 to 0x9F must not pass here: U+0081 is found in the table below, but U+0080
    // is not and gives '?'.
    if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF))
        return static_cast<char>(code_point);
    // The index is the byte's distance from 0x80: U+2122 stands at index 25 and gives 0x99.
    for (std::size_t i = 0; i < codepage_detail::high_block.size(); ++i) {
        if (codepage_detail::high_block[i] == code_point)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

QString to_qstring(std::string_view cp1252_text)
{
    QString result;
    result.reserve(static_cast<qsizetype>(cp1252_text.size()));
    // Where char is signed, 0xE9 is negative; the cast to unsigned char keeps it 233.
    for (char c : cp1252_text)
        result.append(QChar(static_cast<char16_t>(cp1252_to_unicode(static_cast<unsigned char>(c)))));
    return result;
}

std::string from_qstring(const QString& text)
{
    std::string result;
    result.reserve(static_cast<std::size_t>(text.size()));
    // UCS-4 joins surrogate pairs, so a character beyond U+FFFF gives one '?', not two.
    const QList<uint> code_points = text.toUcs4();
    for (char32_t code_point : code_points)
        result.push_back(unicode_to_cp1252(code_point));
    return result;
}

} // namespace qv
