// Qt implementation of the ui driver: message and question boxes, text
// measuring, screen size and yields.
#include "platform/codepage.h"
#include "platform/qt_ui.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

namespace qv {

namespace {
constexpr double twips_per_inch = 1440.0;

QMessageBox::Icon qt_icon(int icon_style)
{
    switch (icon_style) {
    case icon::stop: return QMessageBox::Critical;
    case icon::question: return QMessageBox::Question;
    case icon::exclamation: return QMessageBox::Warning;
    case icon::information: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

class QtUi final : public UiDriver {
public:
    void show_message(const std::string& text, const std::string& title, int icon_style) override
    {
        QMessageBox box(qt_icon(icon_style), to_qstring(title), to_qstring(text), QMessageBox::Ok);
        box.exec();
    }

    int ask_question(const std::string& text, int style, const std::string& title) override
    {
        QMessageBox::StandardButtons buttons;
        switch (style) {
        case reply::style_ok_cancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
        case reply::style_yes_no_cancel: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
        case reply::style_yes_no: buttons = QMessageBox::Yes | QMessageBox::No; break;
        case reply::style_retry_cancel: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
        default: buttons = QMessageBox::Ok; break;
        }
        QMessageBox box(QMessageBox::Question, to_qstring(title), to_qstring(text), buttons);
        switch (box.exec()) {
        case QMessageBox::Ok: return reply::ok;
        case QMessageBox::Yes: return reply::yes;
        case QMessageBox::No: return reply::no;
        case QMessageBox::Retry: return reply::retry;
        default: return reply::cancel;
        }
    }

    double text_width_twips(const std::string& text, const std::string& font_name, double points) override
    {
        QFont font(to_qstring(font_name));
        font.setPointSizeF(points);
        const QFontMetricsF metrics(font);
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
        return metrics.horizontalAdvance(to_qstring(text)) * twips_per_inch / dpi;
    }

    int screen_width_twips() override { return screen_twips(true); }
    int screen_height_twips() override { return screen_twips(false); }

    void show_status(int, const std::string&) override {}
    void beep() override { QApplication::beep(); }

    int yield() override
    {
        QApplication::processEvents();
        int visible = 0;
        for (const QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible())
                ++visible;
        }
        return visible;
    }

private:
    static int screen_twips(bool width)
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return width ? 1024 * 15 : 768 * 15;
        const QSize size = screen->size();
        const double dpi = width ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
        return static_cast<int>((width ? size.width() : size.height()) * twips_per_inch / dpi);
    }
};
}  // namespace

std::unique_ptr<UiDriver> make_qt_ui_driver()
{
    return std::make_unique<QtUi>();
}

}  // namespace qv
