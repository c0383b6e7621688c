// The one QApplication of a test program whose tests build widgets, made on
// first use. Header-only: only test programs that link QtWidgets include it.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace qv::test {

// Every test of a program takes this one, in whatever order they run: a
// second application beside it would take over as qApp, without what was
// installed on the first (the dialog look) or the windows shown under it.
// Destroyed when the last test has run, while Qt's own caches (hatch
// brushes, fonts) still exist: among the exit handlers it would outlive them
// and its clean-up would crash.
inline QApplication& application()
{
    static int argc = 1;
    static char name[] = "quorvan_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = nullptr;
    if (!app) {
        if (QCoreApplication::instance()) {
            ADD_FAILURE() << "an application made elsewhere than test::application()";
            if ((app = qobject_cast<QApplication*>(QCoreApplication::instance())))
                return *app;
            std::abort();
        }
        app = new QApplication(argc, argv);
        struct Ending : ::testing::Environment {
            void TearDown() override
            {
                delete app;
                app = nullptr;
            }
        };
        ::testing::AddGlobalTestEnvironment(new Ending);
    }
    return *app;
}

// Runs `show`, which shows the top-level window `name` modally, and `user`
// on that window once it is visible. A window that does not show within two
// seconds makes every dialog reject, so that the test fails instead of
// hanging. Whether the window showed.
inline bool when_shown(const QString& name, const std::function<void(QWidget*)>& user,
                       const std::function<void()>& show)
{
    bool shown = false;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == name && w->isVisible()) {
                timer.stop();
                shown = true;
                user(w);
                return;
            }
        }
        if (++ticks > 200)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w))
                    d->reject();
    });
    timer.start(10);
    show();
    return shown;
}

} // namespace qv::test
