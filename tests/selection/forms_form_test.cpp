// The QuorEnds and Quorcrit widgets: controls found by their names reach the
// dialogs' logic and show what it did.
#include "selection/quorcrit.h"
#include "selection/quorends.h"

#include "mapfiles/state.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

namespace qv {
namespace {

class SelectionForms : public test::ProgramTest {
protected:
    void SetUp() override
    {
        test::application();
        test::ProgramTest::SetUp();
        shell.io_mode = io::interactive;
    }
    static void show(ModalForm& form, const std::function<void(QWidget&)>& work)
    {
        QTimer::singleShot(0, [work] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            work(*dialog);
        });
        form_view(form.form_name())(form);
    }
    template <class W> static W* control(QWidget& dialog, const char* name)
    {
        W* w = dialog.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

TEST_F(SelectionForms, QuorEndsListsMoveValuesAndOkHandsThemOver)
{
    QuorEndsForm form;
    form.record_count = 3;
    form.Ysel.add({"North", "A"});
    form.YselShort.add({"North", "A"});
    for (const char* key : {"B", "C"}) {
        form.Nsel.add({"South", key});
        if (!form.NselShort.holds("South"))
            form.NselShort.add({"South", key});
    }
    form.list_item_total = 2;
    form.counts_write();
    show(form, [](QWidget& dialog) {
        auto* no = control<QListWidget>(dialog, "NselShort");
        ASSERT_EQ(no->count(), 1);
        no->itemDoubleClicked(no->item(0));
        EXPECT_EQ(control<QListWidget>(dialog, "YselShort")->count(), 2);
        EXPECT_EQ(no->count(), 0);
        EXPECT_EQ(control<QLabel>(dialog, "Counts")->text(), "Items:  2 / 2 = Records:  3 / 3");
        control<QPushButton>(dialog, "OK")->click();
    });
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(shell.abort_flag, 0);
}

TEST_F(SelectionForms, QuorcritOptionsBarsAndTextsReachTheLogic)
{
    mapfiles.flow_size_max = 250000;
    QuorcritForm form;
    for (std::size_t i = 0; i <= 10; ++i)
        form.Opt[i] = mapfiles.flow_selection_options_edit[i];
    flowbounds_set(form);
    show(form, [](QWidget& dialog) {
        EXPECT_EQ(control<QScrollBar>(dialog, "Upper")->maximum(), 25001);
        control<QRadioButton>(dialog, "Opt(10)")->click();
        EXPECT_EQ(control<QScrollBar>(dialog, "Upper")->maximum(), 1001);
        EXPECT_EQ(control<QLabel>(dialog, "Maxval")->text(), "100.1");
        auto* upper = control<QLineEdit>(dialog, "SelMax");
        upper->setText("50");
        upper->editingFinished();
        EXPECT_EQ(control<QScrollBar>(dialog, "Upper")->value(), 500);
        control<QScrollBar>(dialog, "Lower")->setValue(100);
        EXPECT_EQ(control<QLineEdit>(dialog, "SelMin")->text(), "10");
        control<QPushButton>(dialog, "OK")->click();
    });
    const auto& o = mapfiles.flow_selection_options;
    EXPECT_EQ(o[10], -1);
    EXPECT_FLOAT_EQ(o[11], 10);
    EXPECT_FLOAT_EQ(o[12], 50);
    EXPECT_FLOAT_EQ(o[13], 250000);
}

} // namespace
} // namespace qv
