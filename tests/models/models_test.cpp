// The command family's dispatch: the caption decides the exploration flag,
// the dialogs shown and the executor, and a cancelled dialog runs nothing.
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "models/models.h"
#include "platform/scripted_ui.h"
#include "shell/menutree.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "tables/quorsave.h"

#include <bit>
#include <cstdint>
#include <functional>

namespace qv {
namespace {

// Swaps the dialogs and executors in the shared command table for small lambdas and drives the
// models from outside, through models_set, models_defaults and menu clicks. What ran is seen from
// the strings and flags the lambdas write, and from the globals model and shell. The fixture
// copies the whole table before a test and puts it back after, as the lambdas refer to locals of
// the test.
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
        // Collects the steps as they are called, so one comparison checks both what ran and in
        // which order.
        std::string order;
        ModelCommand& row = model_command(c.caption);
        row.dialog = [&] { order += "dialog "; };
        row.executor = [&] { order += "run"; };
        // Starts from the opposite value, so that the check below needs models_set to write the
        // flag itself: 255 stands here before the gravity model turns it to 0, and 0 before the
        // exploration.
        model.model_flags[1] = c.exploration == 255 ? 0 : 255;
        model.decay_function = 'E';
        // The exploration shows no store dialog, so no form is queued for it. For the gravity
        // model the queued handler notes its turn and presses Command1.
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
    // A dialog reports that it was cancelled through shell.abort_flag; models_set then skips the
    // executor and sets the flag back to 0.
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

// Whatever way a command wrote the location arrays, the next command starts
// from the same defaults: Null, with 0 for each destination in B and I.
TEST_F(Family, DefaultsSetBackEveryWayOfWriting)
{
    const auto expect_defaults = [](const char* name, const LocationValues& a, std::size_t size, std::size_t zeros) {
        SCOPED_TRACE(name);
        ASSERT_EQ(a.size(), size);
        for (std::size_t k = 0; k < size; ++k) {
            if (k >= 1 && k <= zeros) {
                const double* d = std::get_if<double>(&a[k]);
                ASSERT_TRUE(d) << k;
                // Compared by bits, because -0.0 == 0.0 is true and a leftover negative zero would
                // pass.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(*d), 0u) << k;
            } else {
                EXPECT_EQ(a[k].index(), 0u) << k;
            }
        }
    };
    struct Way {
        const char* name;
        std::function<void(LocationValues&)> write;
    } ways[] = {
        {"nothing", [](LocationValues&) {}},
        {"first and last by index",
         [](LocationValues& a) {
             a[0] = 7.0;
             a[a.size() - 1] = std::string("x");
         }},
        {"a negative zero and a text",
         [](LocationValues& a) {
             a[2] = -0.0;
             a[3] = std::string("3");
         }},
        {"the array handed out", [](LocationValues& a) { a.edit()[4] = 1.0; }},
        {"shorter", [](LocationValues& a) { a.resize(2); }},
        {"longer", [](LocationValues& a) { a.resize(a.size() + 3); }},
        {"assigned", [](LocationValues& a) { a.assign(3, 5.0); }},
        {"replaced", [](LocationValues& a) { a = std::vector<dbase::Value>(9, dbase::Value{1.5}); }},
        {"copied back",
         [](LocationValues& a) {
             LocationValues copy = a;
             copy[1] = 2.0;
             a = copy;
         }},
    };
    // Pointers to members, so that each way of writing can be tried on each of the five arrays.
    LocationValues ModelState::*arrays[] = {&ModelState::loc_array_a, &ModelState::loc_array_b,
                                            &ModelState::loc_array_c, &ModelState::loc_array_d,
                                            &ModelState::loc_array_i};
    // The size changes between passes: 6 + 2 = 8 elements, then 5 + 2 = 7, then 8 again, so the
    // defaults must also hold after the counts have changed.
    for (const auto& [origins, destinations] : {std::pair{6, 4}, std::pair{3, 5}, std::pair{6, 4}}) {
        mapfiles.origin_count = origins;
        mapfiles.destination_count = destinations;
        const auto size = static_cast<std::size_t>(std::max(origins, destinations)) + 2;
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            for (auto array : arrays) {
                // The first call gives the way of writing an array of known size to work on, the
                // second has to undo it. All five arrays are then checked, not just the one
                // written.
                models_defaults();
                way.write(model.*array);
                models_defaults();
                expect_defaults("a", model.loc_array_a, size, 0);
                expect_defaults("b", model.loc_array_b, size, static_cast<std::size_t>(destinations));
                expect_defaults("c", model.loc_array_c, size, 0);
                expect_defaults("d", model.loc_array_d, size, 0);
                expect_defaults("i", model.loc_array_i, size, static_cast<std::size_t>(destinations));
            }
        }
    }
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
        // Without this, the last message could be that of an earlier item.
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
