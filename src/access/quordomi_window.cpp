// The widgets of the Pareto dominancy check window `QuorDomi`.
#include "access/quordomi.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace qv {

namespace quordomi_window_detail {
namespace {

// The window owns its copy of the form: it stays open beside the main
// window, which it does not block, until the user closes it.
class QuorDomi : public QDialog {
public:
    QuorDomi(const QuorDomiForm& form, QWidget* parent) : QDialog(parent), form_(form)
    {
        setObjectName("QuorDomi");
        setAttribute(Qt::WA_DeleteOnClose);
        setModal(false);
        setWindowTitle(to_qstring(form.caption));
        auto* layout = new QFormLayout(this);
        fields_ = new QListWidget(this);
        fields_->setObjectName("List1");
        fields_->setSelectionMode(QAbstractItemView::MultiSelection);
        for (const std::string& name : form.List1)
            fields_->addItem(to_qstring(name));
        layout->addRow(fields_);
        value_ = new QLineEdit(to_qstring(form.Text1), this);
        value_->setObjectName("Text1");
        layout->addRow("Check Value:", value_);
        auto* check = new QPushButton("Check", this);
        check->setObjectName("cmdCheck");
        layout->addRow(check);
        lines_ = new QListWidget(this);
        lines_->setObjectName("List2");
        layout->addRow(lines_);
        connect(check, &QPushButton::clicked, this, [this] { run_check(); });
    }

private:
    void run_check()
    {
        for (int k = 0; k < fields_->count() && k < static_cast<int>(form_.selected.size()); ++k)
            form_.selected[static_cast<std::size_t>(k)] = fields_->item(k)->isSelected();
        form_.Text1 = from_qstring(value_->text());
        QApplication::setOverrideCursor(Qt::WaitCursor);
        form_.cmdCheck_Click();
        QApplication::restoreOverrideCursor();
        lines_->clear();
        for (const std::string& line : form_.List2)
            lines_->addItem(to_qstring(line));
    }

    QuorDomiForm form_;
    QListWidget* fields_ = nullptr;
    QLineEdit* value_ = nullptr;
    QListWidget* lines_ = nullptr;
};

// Opens the window and returns at once; the form handed in counts as
// closed, its window living on with a copy.
const bool quordomi_view_registered = register_form_view("QuorDomi", [](ModalForm& form) {
    auto* window = new QuorDomi(static_cast<QuorDomiForm&>(form), QApplication::activeWindow());
    window->show();
    window->raise();
    window->activateWindow();
    form.close();
});

} // namespace
} // namespace quordomi_window_detail

} // namespace qv
