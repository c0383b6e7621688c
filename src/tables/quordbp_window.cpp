// The View Table window: a grid over the table that cannot change it; the
// model reads the records from the engine as the grid scrolls.
#include "tables/quordbp_window.h"

#include "platform/codepage.h"
#include "platform/dbase.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace qv {

namespace quordbp_window_detail {
namespace {

// Shows a table in a modal dialog whose grid asks a model for one cell at a time by row and
// column. The model keeps the table open for as long as the grid lives and turns typed values into
// text. The constructor lays out heading, button and grid, attaches the model and sizes the window
// last, because the size is measured from the model's rows and columns. Ok runs the form's own
// handler before the dialog is accepted. A registration made at program start lets the form layer
// open the window by the name "Quordbp".
class TableModel final : public QAbstractTableModel {
public:
    TableModel(const std::string& path, QObject* parent) : QAbstractTableModel(parent), table_(path) {}

    // A valid parent would be a cell, and cells have no children: 0 keeps the view from treating
    // records as a tree.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : table_.record_count(); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : table_.field_count(); }
    // Without the editable flag no cell can be opened for typing, whatever triggers the grid has.
    Qt::ItemFlags flags(const QModelIndex&) const override { return Qt::ItemIsEnabled | Qt::ItemIsSelectable; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // Sections count from 0 and records from 1, so section 0 shows 1.
        if (orientation == Qt::Vertical)
            return section + 1;
        return to_qstring(table_.fields()[static_cast<std::size_t>(section)].name);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole)
            return {};
        const dbase::Field& field = table_.fields()[static_cast<std::size_t>(index.column())];
        if (role == Qt::TextAlignmentRole)
            return field.type == dbase::type::character ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                                        : int(Qt::AlignRight | Qt::AlignVCenter);
        const dbase::Value v = table_.value(index.row(), index.column());
        // A number takes the decimals of its field: 2.5 in a field with 2 decimals shows as 2.50.
        if (const auto* d = std::get_if<double>(&v))
            return QString::number(*d, 'f', field.decimals);
        if (const auto* s = std::get_if<std::string>(&v))
            return to_qstring(*s);
        if (const auto* b = std::get_if<bool>(&v))
            return *b ? "True" : "False";
        if (const auto* date = std::get_if<dbase::Date>(&v)) {
            char text[16];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", date->year, date->month, date->day);
            return QString(text);
        }
        // A value of none of the kinds above leaves the cell blank.
        return {};
    }

private:
    dbase::Table table_;
};

} // namespace
} // namespace quordbp_window_detail

Quordbp::Quordbp(QuordbpForm& form, QWidget* parent) : QDialog(parent), form_(form)
{
    setObjectName("Quordbp");
    setModal(true);
    setWindowTitle(to_qstring(form.Caption));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    auto* label = new QLabel(to_qstring(form.Label1), this);
    label->setObjectName("Label1");
    auto* ok = new QPushButton("&Ok", this);
    ok->setObjectName("Command1");
    top->addWidget(label, 1);
    top->addWidget(ok, 0, Qt::AlignTop);
    layout->addLayout(top);
    grid_ = new QTableView(this);
    grid_->setObjectName("ExtDbGrid");
    // The grid does not own a model it is given; as its parent it does, so model and table go when
    // the grid goes.
    grid_->setModel(new quordbp_window_detail::TableModel(form.table_path, grid_));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grid_, 1);
    connect(ok, &QPushButton::clicked, this, &Quordbp::Command1_Click);
    size_to_table();
}

void Quordbp::size_to_table()
{
    // Wide enough for every column and tall enough for a page of records,
    // within the screen.
    grid_->resizeColumnsToContents();
    int width = grid_->verticalHeader()->sizeHint().width() + 2 * grid_->frameWidth() +
                grid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (int c = 0; c < grid_->model()->columnCount(); ++c)
        width += grid_->columnWidth(c);
    // Together with the lower bound of 10 below, 3 records get the height of 10 rows and 400
    // records that of 25.
    const int rows = std::min(grid_->model()->rowCount(), 25);
    int height = grid_->horizontalHeader()->sizeHint().height() + 2 * grid_->frameWidth() +
                 grid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                 std::max(rows, 10) * grid_->verticalHeader()->defaultSectionSize();
    const QMargins m = layout()->contentsMargins();
    width += m.left() + m.right();
    // Item 0 is the row with the heading and the button, since the constructor adds it first.
    // Another item put before it would make the height wrong.
    height += m.top() + m.bottom() + layout()->spacing() + layout()->itemAt(0)->sizeHint().height();
    QSize wanted(width, height);
    if (const QScreen* screen = this->screen())
        wanted = wanted.boundedTo(screen->availableGeometry().size() * 0.95);
    resize(wanted);
}

void Quordbp::Command1_Click()
{
    form_.Command1_Click();
    accept();
}

namespace quordbp_window_detail {
namespace {
const bool view_registered = register_form_view("Quordbp", [](ModalForm& form) {
    Quordbp window(static_cast<QuordbpForm&>(form), QApplication::activeWindow());
    window.exec();
    // The window can also be left by its frame or by Esc, which does not pass through
    // Command1_Click; the form must not stay open after its window is gone.
    if (form.is_open())
        form.close_box();
});
} // namespace
} // namespace quordbp_window_detail

} // namespace qv
