// The Join Tables dialog's widgets over its logic (tables/copyfields.h):
// "TXTname(0)", "CBXkey(0)", "CBbrowse(0)" for the target, the same with
// (1) for the source, the field list "LBXfields", "CbOK" and "CbCancel".
#pragma once

#include "tables/copyfields.h"

#include <QDialog>

#include <array>

class QComboBox;
class QLineEdit;
class QListWidget;

namespace qv {

class QuorJoin : public QDialog {
public:
    explicit QuorJoin(QuorJoinForm& form, QWidget* parent = nullptr);
    void reject() override;

private:
    void show_state();
    void take_state();

    QuorJoinForm& form_;
    std::array<QLineEdit*, 2> name_{};
    std::array<QComboBox*, 2> key_{};
    QListWidget* fields_ = nullptr;
};

} // namespace qv
