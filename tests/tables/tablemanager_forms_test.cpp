// The Table Manager's widgets: found by their names, showing the logic's
// state, and their buttons reaching the logic; the View Table grid shows
// the records and cannot change them.
#include "tables/quordbp_window.h"
#include "tables/quorremo_form.h"
#include "tables/quorstat_form.h"

#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"
#include "table_fixtures.h"
#include "tables/dbtable.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>

namespace qv {
namespace {

// Drives three dialogs through widgets looked up by object name and checks that clicks reach the
// form object behind them. The tests fill a form first and build its dialog over it afterwards, so
// the widgets have those values to show. Before each test the fixture writes a fresh table of
// three records and two fields, which the viewer and statistics tests read. One test builds no
// window: it queues a handler that plays the user inside quordbp_show.
class TableManagerForms : public test::ProgramTest {
protected:
    void SetUp() override
    {
        // Qt requires a QApplication before the first widget is constructed.
        test::application();
        ProgramTest::SetUp();
        path = workspace.file("towns.dbf");
        test::make_table(path, {dbase::character_field("NAME", 8), dbase::numeric_field("POP", 8, 1)},
                         {{"Aa", 2.5}, {"Bb", dbase::Value{}}, {"Cc", -1.0}});
    }
    template <class W> W* control(QWidget& dialog, const char* name)
    {
        // A widget of another type under this name also gives null, so the check covers type as
        // well as name.
        W* w = dialog.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    std::string path;
};

TEST_F(TableManagerForms, RemoveFieldsButtonsMoveTheSelection)
{
    EXPECT_NE(form_view("Quorremo"), nullptr);
    QuorremoForm form;
    for (const char* field : {"POP", "AREA", "CODE"})
        form.Ysel.add(field);
    Quorremo dialog(form);
    QListWidget* ysel = control<QListWidget>(dialog, "Ysel");
    // Two rows must stay selected together, the later one marked first; CODE is then expected at
    // the head of Nsel.
    ysel->item(2)->setSelected(true);
    ysel->item(0)->setSelected(true);
    control<QPushButton>(dialog, "Update")->click();
    QListWidget* nsel = control<QListWidget>(dialog, "Nsel");
    ASSERT_EQ(nsel->count(), 2);
    EXPECT_EQ(nsel->item(0)->text(), "CODE");
    EXPECT_EQ(control<QLabel>(dialog, "Counts")->text(), " 2");
    control<QPushButton>(dialog, "OK")->click();
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(shell.abort_flag, 0);
}

TEST_F(TableManagerForms, ViewTableIsReadOnly)
{
    EXPECT_NE(form_view("Quordbp"), nullptr);
    QuordbpForm form;
    form.table_path = path;
    // Fields come first, then records.
    form.Label1 = view_table_heading(2, 3);
    Quordbp window(form);
    EXPECT_EQ(window.windowTitle(), "Quorvan dBASEfile browser");
    EXPECT_EQ(control<QLabel>(window, "Label1")->text(), "Number of fields: 2\r\nNumber of records: 3");
    QAbstractItemModel* model = control<QTableView>(window, "ExtDbGrid")->model();
    ASSERT_EQ(model->rowCount(), 3);
    ASSERT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "POP");
    EXPECT_EQ(model->index(0, 1).data().toString(), "2.5");
    // The record without a value shows as empty text, not as 0.
    EXPECT_EQ(model->index(1, 1).data().toString(), "");
    // Read-only is checked twice: the flag keeps a view from opening an editor, and setData must
    // refuse a direct write.
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->setData(model->index(0, 0), "Zz"));
    // Under this command the button also sets next_file_choice; under "view table" quordbp_show
    // returns false.
    shell.current_command = "view file";
    control<QPushButton>(window, "Command1")->click();
    EXPECT_FALSE(form.is_open());
    EXPECT_TRUE(form.next_file_choice);
}

TEST_F(TableManagerForms, ViewTableShowsTheChosenTable)
{
    // Queued before quordbp_show, because the form opens and closes within that call.
    ui.queue_form("Quordbp", [this](ModalForm& f) {
        auto& form = static_cast<QuordbpForm&>(f);
        EXPECT_EQ(ui.events(UiEvent::Kind::status).back().text, "Click the 'Ok' button when done");
        EXPECT_EQ(form.Label1, "Number of fields: 2\r\nNumber of records: 3");
        form.Command1_Click();
    });
    shell.current_command = "view table";
    EXPECT_FALSE(quordbp_show(path, false)); // no next file under View Table
    EXPECT_FALSE(ui.forms_pending());
    EXPECT_EQ(ui.events(UiEvent::Kind::status).back().style, 1);
}

TEST_F(TableManagerForms, StatisticsOfTheClickedField)
{
    QuorStatForm form;
    form.fieldlist.items = {"POP"};
    dbtable_open(path, tables.table_record_count, tables.table_field_count);
    QuorStat dialog(form);
    QListWidget* fields = control<QListWidget>(dialog, "fieldlist");
    fields->setCurrentRow(0);
    // Setting the current row in code emits no click signal, so the handler is called directly.
    dialog.fieldlist_Click();
    QListWidget* stats = control<QListWidget>(dialog, "StatList");
    ASSERT_GE(stats->count(), 3);
    // 2.5 + (-1.0) = 1.5; the blank record adds nothing.
    EXPECT_EQ(stats->item(2)->text(), "Sum: 1.5");
    control<QPushButton>(dialog, "Cancel")->click();
    EXPECT_FALSE(form.is_open());
    dbtable_unload();
}

} // namespace
} // namespace qv
