// The Field Statistics dialog's widgets over its logic (tables/fieldstats.h):
// "fieldlist", "StatList", the labels "folder", "file", "records",
// "fields", "numfields" and the "Cancel" button ("&Done").
#pragma once

#include "tables/fieldstats.h"

#include <QDialog>

class QListWidget;

namespace qv {

class QuorStat : public QDialog {
public:
    explicit QuorStat(QuorStatForm& form, QWidget* parent = nullptr);
    void fieldlist_Click();
    void reject() override;

private:
    QuorStatForm& form_;
    QListWidget* fieldlist_ = nullptr;
    QListWidget* stats_ = nullptr;
};

} // namespace qv
