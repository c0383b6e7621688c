// The Remove Fields dialog's widgets over its logic (tables/removefields.h):
// the lists "Ysel" and "Nsel", the buttons "Update", "Reverse", "All",
// "None", "OK" and "Cancel", and the labels named as the logic names them.
#pragma once

#include "tables/removefields.h"

#include <QDialog>

class QLabel;
class QListWidget;

namespace qv {

class Quorremo : public QDialog {
public:
    explicit Quorremo(QuorremoForm& form, QWidget* parent = nullptr);
    void reject() override;

private:
    // Runs a handler of the logic between taking the selections from the
    // widgets and showing the lists again.
    template <class Handler> void act(Handler handler);
    void show_lists();

    QuorremoForm& form_;
    QListWidget* ysel_ = nullptr;
    QListWidget* nsel_ = nullptr;
    QLabel* counts_ = nullptr;
};

} // namespace qv
