// The report window's widgets over the report's state: the list of report
// lines, Abort/Ok, Resume, Print and Save, and the progress bar. Showing it
// modally runs the batch on its first activation; a timer brings the widgets
// up to date whenever the run lets the window system work.
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qv {

class Quorreport : public QDialog {
public:
    explicit Quorreport(QWidget* parent = nullptr);
    // The widgets from the report's state.
    void refresh();
    // The run of the first activation; the window stays open afterwards.
    void activate();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ok_clicked();

    QListWidget* list_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* resume_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* save_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* percent_ = nullptr;
    QTimer* timer_ = nullptr;
    bool running_ = false;
};

// Shows the report window modally over the main window; the report window
// hook of a program that shows windows.
bool report_window_exec();

} // namespace qv
