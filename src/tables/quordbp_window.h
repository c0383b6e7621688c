// The View Table window's widgets: the heading "Label1", the "&Ok" button
// "Command1" and the read-only grid "ExtDbGrid" over the table's records.
#pragma once

#include "tables/viewtable.h"

#include <QDialog>

class QTableView;

namespace qv {

class Quordbp : public QDialog {
public:
    explicit Quordbp(QuordbpForm& form, QWidget* parent = nullptr);
    void Command1_Click();
    QTableView* grid() const { return grid_; }

private:
    void size_to_table();

    QuordbpForm& form_;
    QTableView* grid_ = nullptr;
};

} // namespace qv
