// The field dialog from the menus: how it is prepared per command, and the
// commands it runs with the chosen fields and output file.
#include "fixture.h"
#include "geometry/footprints.h"
#include "geometry/pointtools.h"
#include "geometry/quorwfld.h"
#include "geometry/state.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class FieldDialog : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::l_and_s_project(workspace);
        ASSERT_EQ(shell.abort_flag, 0);
    }
    std::string last_message()
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        return messages.empty() ? std::string("<no message>") : messages.back().text;
    }
};

TEST_F(FieldDialog, EachCommandRelabelsTheOneDialog)
{
    struct Case {
        const char* array;
        int index;
        const char* caption;
        const char* code;
        const char* selected;
        bool weights;
    };
    const Case cases[] = {
        {"CreaFoot", 6, "Set Hull parameters", "f", "[Undefined]", false},
        {"CreaFoot", 3, "Set MBC parameters", "f", "[Undefined]", false},
        {"CreaPIP", 1, "Set Gravity Points Parameters", "r", "[Undefined]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        QuorWFldForm seen;
        ui.queue_form("QuorWFld", [&](ModalForm& f) {
            auto& form = static_cast<QuorWFldForm&>(f);
            seen = form;
            form.Cancel_Click();
        });
        if (std::string(c.array) == "CreaFoot")
            CreaFoot_Go(c.index);
        else
            CreaPIP_Go(c.index);
        EXPECT_EQ(seen.Caption, c.caption);
        EXPECT_EQ(seen.Code, c.code);
        EXPECT_EQ(seen.Filename, "ORIGS001.DBF");
        EXPECT_EQ(seen.Combo1[0].selected(), c.selected);
        EXPECT_EQ(seen.Combo1[0].items.front(), "LABEL");
        EXPECT_EQ(seen.weight_visible, c.weights);
        EXPECT_EQ(seen.height, c.weights ? 4815 : 3615) << "the weight frame's height is dropped";
        if (c.weights) {
            EXPECT_EQ(seen.Combo1[1].selected(), "[Count]");
        }
        EXPECT_FALSE(std::filesystem::exists(workspace.file("Hull.BNA")));
    }
}

TEST_F(FieldDialog, OkRunsTheCommandAndAMissingFileRefusesIt)
{
    ui.queue_form("QuorWFld", [](ModalForm& f) {
        auto& form = static_cast<QuorWFldForm&>(f);
        form.Combo1_Click(0, static_cast<int>(form.Combo1[0].items.size()) - 1);
        form.OK_Click();
        EXPECT_TRUE(form.is_open()) << "no aggregation field chosen";
        EXPECT_EQ(form.refusal, "Select a database field for aggregation first");
        form.Combo1_Click(0, 0);
        form.OK_Click();
    });
    ui.queue_file(workspace.file("grav.dbf"));
    CreaPIP_Go(1);
    ASSERT_TRUE(std::filesystem::exists(workspace.file("GRAV0001.DBF"))) << last_message();
    EXPECT_EQ(test::column(workspace.file("GRAV0001.DBF"), "TOTweight").size(), 5u) << last_message();
    EXPECT_EQ(geometry.footprint_aggregation_field, "LABEL");
    EXPECT_EQ(geometry.footprint_weight_field, "[Count]");

    mapfiles.destination_file_path.clear();
    CreaFoot_Go(7);
    EXPECT_EQ(last_message(),
              "In order to calculate the boundary of the Hull you must activate a Destination File in your project!");
    EXPECT_EQ(shell.abort_flag, -1);
}

} // namespace
} // namespace qv
