// The Remove Fields dialog's widgets: two lists and the buttons that move
// fields between them; the logic decides every move.
#include "tables/quorremo_form.h"

#include "platform/codepage.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace qv {

namespace quorremo_form_detail {
namespace {

// Moves field names between a list to retain and a list to remove, with the form object as the
// owner of both lists. The buttons and the double clicks go through act, which copies the
// selection into the form, runs one handler and then either ends the dialog or redraws both lists.
// Items are matched by position, so a widget must show its list in the form's order. The dialog's
// result tells whether a field is left to remove. A registration at program start opens it by the
// name "Quorremo".
QListWidget* list_widget(const char* name, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

// Refilling drops the widget's selection, so a selection that a handler needs has to be taken
// before this runs.
void fill(QListWidget* widget, const SelectList& list)
{
    widget->clear();
    for (const std::string& item : list.items)
        widget->addItem(to_qstring(item));
}

void take_selection(const QListWidget* widget, SelectList& list)
{
    // The shorter list sets the end, so neither is read beyond its last item; "selected" must be
    // as long as "items".
    for (int i = 0; i < widget->count() && i < static_cast<int>(list.items.size()); ++i)
        list.selected[static_cast<std::size_t>(i)] = widget->item(i)->isSelected();
}

} // namespace
} // namespace quorremo_form_detail

Quorremo::Quorremo(QuorremoForm& form, QWidget* parent) : QDialog(parent), form_(form)
{
    setObjectName("Quorremo");
    setWindowTitle("Remove Fields");
    setModal(true);
    auto* grid = new QGridLayout(this);
    int row = 0;
    // The widget's name is paired with the address of the form's text, so the three labels share
    // one piece of code and take rows 0 to 2.
    for (const auto& [name, text] :
         {std::pair{"Label3", &form.Label3}, std::pair{"Label4", &form.Label4}, std::pair{"Label5", &form.Label5}}) {
        auto* label = new QLabel(to_qstring(*text), this);
        label->setObjectName(name);
        grid->addWidget(label, row++, 0, 1, 2);
    }
    grid->addWidget(new QLabel("To be retained", this), row, 0);
    grid->addWidget(new QLabel("To be removed", this), row++, 1);
    ysel_ = quorremo_form_detail::list_widget("Ysel", this);
    nsel_ = quorremo_form_detail::list_widget("Nsel", this);
    grid->addWidget(ysel_, row, 0);
    grid->addWidget(nsel_, row++, 1);
    // Returns the new button so that it can be connected in the same statement. The two buttons of
    // a pair share a row: the second one's row++ moves on to the next.
    auto button = [&](const char* name, const char* caption, int r, int c) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        grid->addWidget(b, r, c);
        return b;
    };
    connect(button("Update", "&Update", row, 0), &QPushButton::clicked, this,
            [this] { act([this] { form_.Update_Click(); }); });
    connect(button("Reverse", "&Reverse", row++, 1), &QPushButton::clicked, this,
            [this] { act([this] { form_.Reverse_Click(); }); });
    connect(button("All", "Retain &All", row, 0), &QPushButton::clicked, this,
            [this] { act([this] { form_.All_Click(); }); });
    connect(button("None", "Remo&ve All", row++, 1), &QPushButton::clicked, this,
            [this] { act([this] { form_.None_Click(); }); });
    grid->addWidget(new QLabel("Number of removed Fields:", this), row, 0);
    counts_ = new QLabel(this);
    counts_->setObjectName("Counts");
    grid->addWidget(counts_, row++, 1);
    connect(button("OK", "&Ok", row, 0), &QPushButton::clicked, this, [this] { act([this] { form_.OK_Click(); }); });
    connect(button("Cancel", "&Cancel", row++, 1), &QPushButton::clicked, this,
            [this] { act([this] { form_.Cancel_Click(); }); });
    auto* help = new QLabel("Simple Selection: Double Click in either List.     Multiple Selection: Use  Click / Ctrl "
                            "Click and Shift Ctrl Click to make selections. Effectuate through Update button. ",
                            this);
    help->setObjectName("Label6");
    help->setWordWrap(true);
    grid->addWidget(help, row, 0, 1, 2);
    // The logic knows fields by position, so the clicked item is turned into its row before the
    // lists can change.
    connect(ysel_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { act([this, item] { form_.Ysel_DblClick(ysel_->row(item)); }); });
    connect(nsel_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { act([this, item] { form_.Nsel_DblClick(nsel_->row(item)); }); });
    show_lists();
}

// The order matters: the handler reads the selection from the form, and showing the lists clears
// it in the widgets.
template <class Handler> void Quorremo::act(Handler handler)
{
    quorremo_form_detail::take_selection(ysel_, form_.Ysel);
    quorremo_form_detail::take_selection(nsel_, form_.Nsel);
    handler();
    if (!form_.is_open()) {
        // A closed form ends the dialog. An empty list of fields to remove means there is nothing
        // to do and gives Rejected; one field or more gives Accepted.
        done(form_.Nsel.items.empty() ? Rejected : Accepted);
        return;
    }
    show_lists();
}

void Quorremo::show_lists()
{
    quorremo_form_detail::fill(ysel_, form_.Ysel);
    quorremo_form_detail::fill(nsel_, form_.Nsel);
    counts_->setText(to_qstring(form_.Counts));
}

void Quorremo::reject()
{
    // Esc and the window's frame arrive here. The form is closed unless a handler has already done
    // so, and the result is Rejected.
    if (form_.is_open())
        form_.close_box();
    QDialog::reject();
}

namespace quorremo_form_detail {
namespace {
const bool quorremo_view_registered = register_form_view("Quorremo", [](ModalForm& form) {
    // The form outlives this dialog, so its lists can be read after exec has returned.
    Quorremo dialog(static_cast<QuorremoForm&>(form), QApplication::activeWindow());
    dialog.exec();
});
} // namespace
} // namespace quorremo_form_detail

} // namespace qv
