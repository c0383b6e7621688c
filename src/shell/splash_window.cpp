// The splash window of the start-up: product, version, platform and a
// progress bar, on a borderless window at the centre of the screen.
#include "shell/quormain_window.h"

#include "shell/state.h"
#include "platform/busy_yield.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <memory>

namespace qv {

namespace splash_window_detail {
namespace {

// The window owns the progress bar as a Qt child, so `progress` is valid only while `window` is
// set.
struct Splash {
    std::unique_ptr<QWidget> window;
    QProgressBar* progress = nullptr;
};

Splash& splash()
{
    static Splash s;
    return s;
}

void splash_build()
{
    auto window = std::make_unique<QWidget>(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
    window->setObjectName("qrvSplash");
    window->setFixedSize(420, 240);
    QFont arial("Arial");
    arial.setStyleHint(QFont::SansSerif);
    window->setFont(arial);
    // The layout and the widgets below get the window as parent and are deleted with it.
    auto* layout = new QVBoxLayout(window.get());
    const auto label = [&](const char* name, const QString& text, int points) {
        auto* l = new QLabel(text, window.get());
        l->setObjectName(name);
        // The copy already carries the Arial set on the window, so only the size changes.
        QFont font = l->font();
        font.setPointSize(points);
        l->setFont(font);
        layout->addWidget(l);
        return l;
    };
    label("lblProduct", product_name, 20)->setStyleSheet("font-weight: bold");
    // Read once, when the window is built; start_up has to set the version text before that.
    label("lblVersion", to_qstring("Version " + shell.version_text), 10);
    label("lblPlatform", "Windows 95/98/2000/XP/Vista/7", 9);
    auto* line = new QFrame(window.get());
    line->setObjectName("Line1");
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    layout->addStretch();
    label("lblStatus", "Please wait...", 9);
    auto* progress = new QProgressBar(window.get());
    progress->setObjectName("ProgressBar1");
    // QProgressBar ignores a value outside this range, so splash_progress(101) leaves the bar
    // where it was.
    progress->setRange(0, 100);
    layout->addWidget(progress);
    splash().progress = progress;
    splash().window = std::move(window);
}

} // namespace
} // namespace splash_window_detail

void splash_progress(int value)
{
    // A negative value closes the splash window. Deleting the window deletes the bar as well, so
    // the pointer is cleared with it. Doing this twice does no harm, and a later value of 0 or
    // more builds a new window.
    if (value < 0) {
        splash_window_detail::splash().window.reset();
        splash_window_detail::splash().progress = nullptr;
        return;
    }
    if (!splash_window_detail::splash().window)
        splash_window_detail::splash_build();
    splash_window_detail::splash().progress->setValue(value);
    splash_window_detail::splash().window->show();
    splash_window_detail::splash().window->raise();
    busy_yield();
}

} // namespace qv
