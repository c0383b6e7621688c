// The widgets of the file information window over its logic.
#pragma once

#include "mapfiles/quorinfo.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace qv {

class Quorinfo : public QDialog {
public:
    explicit Quorinfo(QuorinfoForm& form, QWidget* parent = nullptr);
    // Shows what the logic holds.
    void sync();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QuorinfoForm& form_;
    QListWidget* list_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QPushButton *print_ = nullptr, *more_ = nullptr, *save_ = nullptr, *previous_ = nullptr, *next_ = nullptr,
                *ok_ = nullptr;
    QLabel* page_ = nullptr;
};

} // namespace qv
