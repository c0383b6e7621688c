// The project window's widgets over its logic (workspace/projectwindow.h).
#pragma once

#include "workspace/projectwindow.h"

#include <QDialog>

#include <map>
#include <string>

class QCheckBox;
class QComboBox;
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
    // The logic's state of the view check box of this name.
    FormCheck& view_check(const std::string& name);

    QuorProjectForm& form_;
    std::map<std::string, QLabel*> labels_;
    std::map<std::string, QCheckBox*> checks_;
    QCheckBox* full_path_ = nullptr;
    QListWidget* view_list_ = nullptr;
    QLabel* view_parameters_ = nullptr;
    QComboBox* assistant_ = nullptr;
    QComboBox* unit_ = nullptr;
    QLabel* unit_hint_ = nullptr;
    QLabel* help_text_ = nullptr;
    QPushButton *save_ = nullptr, *save_as_ = nullptr, *close_all_ = nullptr, *reset_ = nullptr;
    QPushButton *set_ = nullptr, *add_ = nullptr;
};

} // namespace qv
