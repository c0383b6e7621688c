// The widgets of the dBASE to distance table dialog `QuorDBmt`: the field
// lists List1 to List3, the reference file lists File1 and File2, the table
// type options Option1 to Option3 and the directionality options Option4
// and Option5, over the dialog's logic.
#include "distance/quordbmt.h"
#include "platform/codepage.h"
#include "platform/ui_driver.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qv {

namespace quordbmt_form_detail {
namespace {

// Shows the conversion dialog in Qt and passes its choices to the QuorDBmtForm it was opened for.
// The constructor builds the widgets from the form's lists and flags; pressing OK copies the
// widgets back through take before the form's own OK_Click judges them. The form decides whether
// the dialog may close, by being open or not afterwards. A view registered under the form's name
// creates the dialog and runs it.
class QuorDBmt : public QDialog {
public:
    // The widgets get their starting state from the form, so it must be filled before the dialog
    // is built. Each widget has a parent or joins a layout of the dialog, and Qt deletes them with
    // it.
    explicit QuorDBmt(QuorDBmtForm& form) : QDialog(QApplication::activeWindow()), form_(form)
    {
        setObjectName("QuorDBmt");
        setWindowTitle(to_qstring(form.caption));
        auto* layout = new QVBoxLayout(this);
        for (const auto& [name, text] : {std::pair{"Label1", &form.Label1}, std::pair{"Label2", &form.Label2}}) {
            auto* label = new QLabel(to_qstring(*text), this);
            label->setObjectName(name);
            layout->addWidget(label);
        }
        auto* fields = new QGroupBox(" Select dBASE Fields for ", this);
        auto* field_grid = new QGridLayout(fields);
        const char* headings[3] = {"Origins:", "Destinations:", "Impedance:"};
        for (int i = 0; i < 3; ++i) {
            field_grid->addWidget(new QLabel(headings[i], fields), 0, i);
            // Slots 0 to 2 hold the field lists and 3 and 4 the file lists; take relies on this
            // order.
            lists_[i] = list(QString("List%1").arg(i + 1), form.fields, fields);
            field_grid->addWidget(lists_[i], 1, i);
        }
        layout->addWidget(fields);
        auto* files = new QGridLayout;
        const char* file_headings[2] = {"Origin Reference File", "Destination Reference File"};
        for (int i = 0; i < 2; ++i) {
            files->addWidget(new QLabel(file_headings[i], this), 0, i);
            lists_[3 + i] = list(QString("File%1").arg(i + 1), form.files, this);
            files->addWidget(lists_[3 + i], 1, i);
        }
        layout->addLayout(files);
        auto* options = new QHBoxLayout;
        // Each option is handed the address of its flag in the form, which serves for the starting
        // state and for writing back.
        options->addWidget(group(" Quorvan Table Type", {{"Option1", "Airline Distance", &form.Option1},
                                                         {"Option2", "Network Distance", &form.Option2},
                                                         {"Option3", "Functional Distance", &form.Option3}}));
        options->addWidget(
            group(" Directionality", {{"Option4", "&Yes", &form.Option4}, {"Option5", "&No", &form.Option5}}));
        layout->addLayout(options);
        auto* note = new QLabel("Note: Both reference files need to be sorted on \"LABEL\" to make this conversion "
                                "work. Use copies of original files as sorting is likely to make previously created "
                                "distance tables unreliable!",
                                this);
        note->setObjectName("Label9");
        note->setWordWrap(true);
        layout->addWidget(note);
        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton("&Ok", this);
        ok->setObjectName("OK");
        auto* cancel = new QPushButton("&Cancel", this);
        cancel->setObjectName("Cancel");
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        // take must run before OK_Click, which looks at the form and not at the widgets. After a
        // refusal the form is still open, so the dialog stays up with its selections for another
        // try.
        connect(ok, &QPushButton::clicked, this, [this] {
            take();
            form_.OK_Click();
            if (!form_.is_open())
                accept();
        });
        // The widgets are not copied back, so the form keeps the choices it had.
        connect(cancel, &QPushButton::clicked, this, [this] {
            form_.Cancel_Click();
            accept();
        });
        cancel->setFocus();
    }

    // Qt comes here for the Escape key and the window's close button. A form still open is
    // cancelled through close_box, so that its caller sees a cancel and not an unanswered dialog.
    void reject() override
    {
        if (form_.is_open())
            form_.close_box();
        QDialog::reject();
    }

private:
    struct Option {
        const char* name;
        const char* caption;
        // Points into the form, which must therefore outlive the dialog.
        bool* value;
    };

    // Rows follow the order of the items, so a row number is also a position in the form's vector.
    QListWidget* list(const QString& name, const std::vector<std::string>& items, QWidget* parent)
    {
        auto* w = new QListWidget(parent);
        w->setObjectName(name);
        for (const std::string& item : items)
            w->addItem(to_qstring(item));
        return w;
    }
    QGroupBox* group(const char* title, std::initializer_list<Option> members)
    {
        auto* box = new QGroupBox(title, this);
        auto* column = new QVBoxLayout(box);
        // Each box has its own button group, so choosing a table type does not clear the
        // directionality.
        auto* exclusive = new QButtonGroup(box);
        for (const Option& o : members) {
            auto* option = new QRadioButton(o.caption, box);
            option->setObjectName(o.name);
            option->setChecked(*o.value);
            exclusive->addButton(option);
            column->addWidget(option);
            // Remembers which flag belongs to which button, so take needs no names.
            options_.push_back({option, o.value});
        }
        return box;
    }
    // Copies the widgets into the form. The pointers in chosen follow the order of lists_, and
    // swapping either would store a choice under the wrong name.
    void take()
    {
        int* chosen[5] = {&form_.List1, &form_.List2, &form_.List3, &form_.File1, &form_.File2};
        // An item can be current without being selected, for instance through keyboard focus; that
        // counts as no choice and gives -1, which OK_Click refuses.
        for (int i = 0; i < 5; ++i)
            *chosen[i] =
                lists_[i]->currentItem() && lists_[i]->currentItem()->isSelected() ? lists_[i]->currentRow() : -1;
        for (const auto& [button, value] : options_)
            *value = button->isChecked();
    }

    // A reference and not a copy, so what take writes is what the form's own methods read.
    QuorDBmtForm& form_;
    QListWidget* lists_[5] = {};
    std::vector<std::pair<QRadioButton*, bool*>> options_;
};

// The cast relies on the name "QuorDBmt", which QuorDBmtForm returns from form_name. The dialog
// lives on the stack, and exec holds it there until it is accepted or rejected.
const bool view_registered = register_form_view("QuorDBmt", [](ModalForm& form) {
    QuorDBmt dialog(static_cast<QuorDBmtForm&>(form));
    dialog.exec();
});

} // namespace
} // namespace quordbmt_form_detail

} // namespace qv
