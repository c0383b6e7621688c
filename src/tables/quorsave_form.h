// The Store Model Results dialog's widgets over its logic (tables/quorsave.h).
// Controls are named as the rows name them, with the row in brackets:
// "Topic(0)", "Store(0)", "CBXfiname(0)", "Decimals(0)", and "Command1" (OK)
// and "Cancel".
#pragma once

#include "tables/quorsave.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

class QuorSave : public QDialog {
public:
    explicit QuorSave(QuorSaveForm& form, QWidget* parent = nullptr);

    void Store_Click(int index);
    void CBXfiname_Click(int index);
    void Command1_Click();
    void Cancel_Click();

    // The close box and Escape.
    void reject() override;

private:
    // The logic's state into the widgets, and the typed texts back.
    void show_rows();
    void take_texts();

    QuorSaveForm& form_;
    std::array<QLabel*, result_slot_count> topic_{};
    std::array<QCheckBox*, result_slot_count> store_{};
    std::array<QComboBox*, result_slot_count> name_{};
    std::array<QLineEdit*, result_slot_count> decimals_{};
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace qv
