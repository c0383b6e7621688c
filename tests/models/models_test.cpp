// The command family's dispatch: the caption decides the exploration flag,
// the dialogs shown and the executor, and a cancelled dialog runs nothing.
#include "models/kernel.h"
#include "models/models.h"
#include "platform/scripted_ui.h"
#include "shell/menutree.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "tables/quorsave.h"

namespace qv {
namespace {

class Family : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        saved = model_commands();
    }
    void TearDown() override
    {
        model_commands() = saved;
        ProgramTest::TearDown();
    }
    std::array<ModelCommand, model_command_count> saved;
};

TEST_F(Family, CaptionChoosesDialogsAndExecutor)
{
    struct Case {
        const char* caption;
        bool store_dialog;
        std::uint8_t exploration;
    } cases[] = {
        {"Dou&bly Constrained Gravity Model", true, 0},
        {"Exploration &Origin Constrained Model", false, 255},
    };
    for (const auto& c : cases) {
        std::string order;
        ModelCommand& row = model_command(c.caption);
        row.dialog = [&] { order += "dialog "; };
        row.executor = [&] { order += "run"; };
        model.model_flags[1] = c.exploration == 255 ? 0 : 255;
        model.decay_function = 'E';
        if (c.store_dialog)
            ui.queue_form("QuorSave", [&](ModalForm& f) {
                order += "store ";
                static_cast<QuorSaveForm&>(f).Command1_Click();
            });
        shell.current_command = caption2command(std::string_view(c.caption));
        models_set();
        EXPECT_EQ(order, c.store_dialog ? "dialog store run" : "dialog run") << c.caption;
        EXPECT_EQ(model.model_flags[1], c.exploration) << c.caption;
    }
}

TEST_F(Family, CancelledDialogRunsNothing)
{
    bool ran = false;
    ModelCommand& row = model_command("&Unconstrained Gravity Model");
    row.dialog = [] { shell.abort_flag = -1; };
    row.executor = [&] { ran = true; };
    shell.current_command = caption2command(std::string_view(row.caption));
    models_set();
    EXPECT_FALSE(ran);
    EXPECT_EQ(shell.abort_flag, 0);
}

TEST_F(Family, DefaultsResetTheBlock)
{
    model.beta = 3;
    model.decay_function = 'E';
    model.model_flags[0] = 0;
    models_defaults();
    EXPECT_EQ(model.beta, 0);
    EXPECT_EQ(model.decay_function, ' ');
    EXPECT_EQ(model.model_flags[0], 255);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(Family, MenuItemsNeedADistanceTable)
{
    struct Item {
        const char* name;
        const char* message;
    } items[] = {
        {"GravGravDoub",
         "In order to 'Run a Doubly Constrained Gravity Model' you must activate a Distance Table in your project!"},
        {"GravRangUnco", "In order to 'Explore Trip Ranges with an Unconstrained Gravity Model' you must activate a "
                         "Distance Table in your project!"},
        {"MainModelGravity", "In order to run any model you must activate a Distance Table in your project!"},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        ui.clear_transcript();
        menu_click(menu_position(item.name));
        const auto messages = ui.events(UiEvent::Kind::message);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().text, item.message);
        EXPECT_FALSE(ui.forms_pending());
    }
    EXPECT_EQ(shell.current_command, "integrated gravity model (garin-lowry)");
}

} // namespace
} // namespace qv
