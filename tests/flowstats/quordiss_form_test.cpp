// The field dialog's widgets in its dissolve use: one list of the map's
// fields headed by the placeholder, which OK refuses, and a chosen field
// that OK stores.
#include "flowstats/quordiss.h"
#include "flowstats/state.h"
#include "platform/ui_driver.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QListWidget>
#include <QPushButton>

namespace qv {
namespace {

class QuorDissWidgets : public test::ProgramTest {
protected:
    void SetUp() override
    {
        test::application();
        ProgramTest::SetUp();
    }
};

TEST_F(QuorDissWidgets, TheDissolveUseShowsOneListAndStoresTheChosenField)
{
    QuorDissForm form;
    form.dissolve_use = true;
    form.Caption = "Dissolve boundaries on common attribute";
    form.origin.frame = "Map File Information";
    form.origin.fields.items = {"[!Select...]", "LABEL", "DISTRICT"};
    form.origin.fields.list_index = 0;
    EXPECT_TRUE(test::when_shown(
        "QuorDiss",
        [&](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Dissolve boundaries on common attribute");
            EXPECT_EQ(dialog->findChild<QListWidget*>("destination"), nullptr);
            dialog->findChild<QPushButton*>("OK")->click();
            EXPECT_TRUE(dialog->isVisible());
            dialog->findChild<QListWidget*>("origin")->setCurrentRow(2);
            dialog->findChild<QPushButton*>("OK")->click();
        },
        [&] { form_view("QuorDiss")(form); }));
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(flowstats.attribute_field, "DISTRICT");
}

} // namespace
} // namespace qv
