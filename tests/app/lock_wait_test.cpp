// At the window, a command that meets a table another run holds waits with
// the window at work: the report window says what it waits for, repaints
// and takes its Abort, which ends the wait with the table as it was.
#include "main_road.h"

#include "platform/dbase.h"
#include "platform/tablelock.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QMainWindow>
#include <QTimer>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace qv {
namespace {

using namespace window_road;

// The lock of the table at `table` taken through an open file description
// of its own, as another run of the program holds it; let go at the end.
class LockHeldElsewhere {
public:
    explicit LockHeldElsewhere(const std::string& table)
        : fd_(::open(TableLock::lock_path(table).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
    }
    ~LockHeldElsewhere()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

TEST_F(MainRoad, AWaitForAHeldTableKeepsTheWindowAtWorkAndAbortEndsIt)
{
    const std::string table = ws.file("T.DBF");
    {
        dbase::TableWriter writer(table, {dbase::character_field("A", 8), dbase::character_field("B", 8)});
        writer.append({std::string("one"), std::string("two")});
        writer.commit();
    }
    const std::string before = test::read_file(table);
    test::write_file(ws.file("rm.flg"), std::string(test::full_log_header) +
                                            "# BEGIN REMOVE FIELDS SECTION\r\n"
                                            "     # DATABASE FILE:\r\n        " +
                                            table +
                                            "\r\n"
                                            "     # NUMBER OF FIELDS TO BE REMOVED:\r\n         1 \r\n"
                                            "     # LIST OF FIELDS TO BE REMOVED:\r\n        \"B\"\r\n"
                                            "# END REMOVE FIELDS SECTION\r\n");
    // Long enough that only the Abort ends the wait while the test looks.
    const test::EnvironmentValue wait("QUORVAN_LOCK_WAIT", "120");
    const LockHeldElsewhere other(table);
    ASSERT_TRUE(other.held());

    std::string lines;
    bool waiting_shown = false;
    int ticks_while_waiting = 0;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        d.expect("Run Log in Batchmode",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "rm.flg"); });
        d.expect("Progress Report", [&](QWidget* report) {
            auto* watching = new QTimer(report);
            QObject::connect(watching, &QTimer::timeout, report, [&, report, watching] {
                auto* ok = report->findChild<QAbstractButton*>("OK");
                auto* list = report->findChild<QListWidget*>("List1");
                if (!ok || !list || !ok->isEnabled())
                    return;
                const QString caption = ok->text().remove('&');
                if (caption == "Abort") {
                    const auto shown = list->findItems("Waiting for T.", Qt::MatchContains);
                    if (shown.isEmpty())
                        return;
                    // This timer runs in the program's own thread: it fires
                    // only while the wait lets the event loop work.
                    if (++ticks_while_waiting == 3) {
                        waiting_shown = true;
                        d.picture(with_title_bar(d.window()), "lockwait-01-window.png");
                        d.picture(report->grab().toImage(), "lockwait-02-report-waiting.png");
                        ok->click();
                    }
                    return;
                }
                if (caption.compare("Ok", Qt::CaseInsensitive) != 0)
                    return;
                watching->stop();
                d.picture(report->grab().toImage(), "lockwait-03-report-ended.png");
                for (int i = 0; i < list->count(); ++i)
                    lines += list->item(i)->text().toStdString() + "\n";
                test::WindowDriver::press(report, "OK");
            });
            watching->start(20);
        });
        d.choose("MainOptiIOmode(7)");
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(waiting_shown) << lines;
    // The table and its backup are one lock: the wait names the first read.
    EXPECT_NE(lines.find("Waiting for T.BAK, which another run is writing..."), std::string::npos) << lines;
    EXPECT_NE(lines.find("is held by another run of the program"), std::string::npos) << lines;
    EXPECT_EQ(test::read_file(table), before);
}

} // namespace
} // namespace qv
