// The one QApplication of a test program whose tests build widgets, made on
// first use. Header-only: only test programs that link QtWidgets include it.
#pragma once

#include <QApplication>

namespace qv::test {

inline QApplication& application()
{
    static int argc = 1;
    static char name[] = "quorvan_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

} // namespace qv::test
