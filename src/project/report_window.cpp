// The report window's widgets.
#include "project/report_window.h"

#include "platform/busy_yield.h"
#include "platform/codepage.h"
#include "platform/ui_driver.h"
#include "project/report.h"
#include "project/state.h"
#include "shell/cmdline.h"
#include "shell/state.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace report_window_detail {
namespace {
constexpr int twips_per_pixel = 15;
// The window on screen while report_window_exec runs.
QPointer<Quorreport> shown;

void update(bool visible)
{
    if (!shown)
        return;
    if (visible)
        shown->refresh();
    if (shown->isVisible() != visible) {
        shown->setVisible(visible);
        busy_yield();
    }
}

const bool update_filled = report_window_update_hook.fill(&update);
} // namespace
} // namespace report_window_detail

Quorreport::Quorreport(QWidget* parent) : QDialog(parent)
{
    setObjectName("Quorreport");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setObjectName("List1");
    QFont courier("Courier");
    courier.setStyleHint(QFont::TypeWriter);
    list_->setFont(courier);
    // A line wider than the list, such as a long path, goes on over the rows
    // below rather than out of sight at the right.
    list_->setWordWrap(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setResizeMode(QListView::Adjust);
    layout->addWidget(list_, 1);
    auto* bar = new QHBoxLayout();
    progress_ = new QProgressBar(this);
    progress_->setObjectName("ProgressBar1");
    progress_->setTextVisible(false);
    percent_ = new QLabel("0 pct", this);
    percent_->setObjectName("Label2");
    bar->addWidget(progress_, 1);
    bar->addWidget(percent_);
    layout->addLayout(bar);
    auto* buttons = new QHBoxLayout();
    print_ = new QPushButton("&Print", this);
    print_->setObjectName("PrintList");
    save_ = new QPushButton("&Save", this);
    save_->setObjectName("SaveList");
    resume_ = new QPushButton("&Resume", this);
    resume_->setObjectName("cmdResume");
    ok_ = new QPushButton("&Abort", this);
    ok_->setObjectName("OK");
    buttons->addWidget(print_);
    buttons->addWidget(save_);
    buttons->addStretch(1);
    buttons->addWidget(resume_);
    buttons->addWidget(ok_);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, [this] { ok_clicked(); });
    connect(resume_, &QPushButton::clicked, this, [this] {
        Quorreport_cmdResume_Click();
        refresh();
    });
    connect(print_, &QPushButton::clicked, this, [this] {
        Quorreport_PrintList_Click();
        refresh();
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        Quorreport_SaveList_Click();
        refresh();
    });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        Quorreport_List1_Click(list_->row(item));
        list_->setToolTip(to_qstring(project.report_list_tip));
    });
    // The run lets the window system work between its steps; the widgets
    // follow the report then.
    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { refresh(); });
    timer_->start();

    // Its Abort, Resume and close box serve the run while it yields.
    busy_input_open(this);

    const int height_twips = switch_present(Switch::Test) ? 6030 : 4230;
    resize(9000 / report_window_detail::twips_per_pixel, height_twips / report_window_detail::twips_per_pixel);
    refresh();
}

void Quorreport::refresh()
{
    setWindowTitle(to_qstring(project.report_caption));
    const auto& lines = project.report_lines;
    // Lines the run has taken back leave the list with those after them.
    const auto intact = std::min({static_cast<std::size_t>(list_->count()), lines.size(),
                                  project.report_lines_shown_intact});
    if (intact == 0)
        list_->clear();
    while (static_cast<std::size_t>(list_->count()) > intact)
        delete list_->takeItem(list_->count() - 1);
    project.report_lines_shown_intact = lines.size();
    const bool grew = static_cast<std::size_t>(list_->count()) < lines.size();
    for (auto i = static_cast<std::size_t>(list_->count()); i < lines.size(); ++i)
        list_->addItem(to_qstring(lines[i]));
    // The newest lines stay in view.
    if (grew)
        list_->scrollToBottom();
    ok_->setText(to_qstring(project.report_ok_caption));
    ok_->setEnabled(project.report_ok_enabled);
    // Enter closes a finished report; while the run goes on it presses nothing, least of all Abort.
    ok_->setAutoDefault(false);
    const bool finished = QString(ok_->text()).remove('&').trimmed().compare("Ok", Qt::CaseInsensitive) == 0;
    ok_->setDefault(project.report_ok_enabled && finished);
    resume_->setVisible(project.report_resume_visible);
    print_->setVisible(project.report_print_save_visible);
    save_->setVisible(project.report_print_save_visible);
    const FrameView& frame = shell.quormain;
    progress_->setVisible(frame.report_progress_visible);
    percent_->setVisible(frame.report_progress_visible);
    progress_->setValue(frame.report_progress_value);
    percent_->setText(to_qstring(frame.report_label));
}

void Quorreport::activate()
{
    running_ = true;
    Quorreport_Form_Activate();
    running_ = false;
    refresh();
    if (!project.report_loaded)
        accept();
}

void Quorreport::ok_clicked()
{
    Quorreport_OK_Click();
    refresh();
    if (!project.report_loaded && !running_)
        accept();
}

void Quorreport::closeEvent(QCloseEvent* event)
{
    // The close box of a running batch asks it to stop; afterwards it is Ok.
    if (running_) {
        if (project.report_ok_enabled && project.report_ok_caption == "&Abort")
            Quorreport_OK_Click();
        event->ignore();
        return;
    }
    if (project.report_loaded)
        Quorreport_OK_Click();
    QDialog::closeEvent(event);
}

void Quorreport::keyPressEvent(QKeyEvent* event)
{
    // Escape never leaves a running batch behind a closed window.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool report_window_exec()
{
    Quorreport window(QApplication::activeWindow());
    QTimer::singleShot(0, &window, [&window] { window.activate(); });
    // A break of the run waits for Resume or Abort on this window.
    project.report_buttons = true;
    // Modal, but waiting in a loop of its own rather than exec(): the run
    // may hide the window for a while (a selection by clicks on the map),
    // which would end exec() there and then.
    report_window_detail::shown = &window;
    QEventLoop loop;
    QObject::connect(&window, &QDialog::finished, &loop, &QEventLoop::quit);
    window.show();
    loop.exec(QEventLoop::DialogExec);
    report_window_detail::shown = nullptr;
    project.report_buttons = false;
    if (project.report_loaded)
        Quorreport_Form_Unload();
    return true;
}

} // namespace qv
