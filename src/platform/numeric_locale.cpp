// Numbers in files, logs and reports are read and written with a decimal
// point whatever the user's locale. Qt hands that locale to the C library
// when the application object is made, so every application object of the
// program and of its tests puts the numbers back to C right after.
#include <QCoreApplication>

#include <clocale>

namespace qv {
namespace numeric_locale_detail {
namespace {

void numbers_in_c()
{
    std::setlocale(LC_NUMERIC, "C");
}

Q_COREAPP_STARTUP_FUNCTION(numbers_in_c)

} // namespace
} // namespace numeric_locale_detail
} // namespace qv
