// The one QApplication of the shell's window tests, made on first use.
#pragma once

#include "shell/dialoglook_window.h"
#include "support/test_env.h"

#include <QApplication>

namespace qv::test {

// Never destroyed: Qt's own statics are gone by the time a static
// application would be, once a window has been shown.
inline QApplication& shell_application()
{
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *app;
    return *new QApplication(argc, argv);
}

// A test of the program's windows as a person sees them: the application
// made, the program's state fresh and its dialog look installed.
class LookedWindowTest : public ProgramTest {
protected:
    void SetUp() override
    {
        shell_application();
        ProgramTest::SetUp();
        dialog_look_install();
    }
};

} // namespace qv::test
