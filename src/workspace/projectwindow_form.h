// The project window's widgets over its logic (workspace/projectwindow.h).
#pragma once

#include "workspace/projectwindow.h"

#include <QDialog>

#include <map>
#include <string>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace qv {

class QuorProject : public QDialog {
public:
    QuorProject(QuorProjectForm& form, QWidget* parent = nullptr);
    // Shows the logic's state again after a handler ran.
    void refresh();

private:
    QuorProjectForm& form_;
    std::map<std::string, QLabel*> labels_;
    std::map<std::string, QCheckBox*> checks_;
    QCheckBox* full_path_ = nullptr;
    QListWidget* view_list_ = nullptr;
    QPushButton *save_ = nullptr, *save_as_ = nullptr, *close_all_ = nullptr, *reset_ = nullptr;
};

} // namespace qv
