// The fixture of the shell's window tests.
#pragma once

#include "shell/dialoglook_window.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QApplication>

namespace qv::test {

// A test of the program's windows as a person sees them: the application
// made, the program's state fresh and its dialog look installed.
class LookedWindowTest : public ProgramTest {
protected:
    void SetUp() override
    {
        test::application();
        ProgramTest::SetUp();
        dialog_look_install();
    }
};

} // namespace qv::test
