// The one QApplication of the shell's window tests, made on first use.
#pragma once

#include <QApplication>

namespace qv::test {

// Never destroyed: Qt's own statics are gone by the time a static
// application would be, once a window has been shown.
inline QApplication& shell_application()
{
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        app = new QApplication(argc, argv);
    return *app;
}

} // namespace qv::test
