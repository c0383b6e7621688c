// Processing a Fusion Report: the region labels after 1, 2 and 3 steps of
// the four areas' report with the flows between the regions, the report
// read by its columns, the refusals and a cancelled field choice that write
// nothing, the FUSION REPORT PROCESSING section written and replayed, and
// the real program replaying a Zirodezi run and its processing.
#include "fixture.h"

#include "convert/state.h"
#include "platform/scripted_ui.h"
#include "project/batchfile.h"
#include "regions/fusionproc.h"
#include "shell/menutree.h"
#include "tables/quorsave.h"
#include "tables/state.h"
#include "workspace/quorparam.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

using Texts = std::vector<std::string>;

// Reads a text field in record order, with a null value as an empty text. A field that is not in
// the table gives an empty list, so a comparison with expected values fails instead of reading a
// wrong column.
Texts column(const std::string& path, const std::string& name)
{
    const dbase::Table table(path);
    Texts out;
    const int field = table.field_index(name);
    for (std::int32_t r = 0; field >= 0 && r < table.record_count(); ++r) {
        const dbase::Value v = table.value(r, field);
        out.push_back(dbase::is_null(v) ? std::string() : trim_blanks(std::get<std::string>(v)));
    }
    return out;
}

// "SCORE LABEL1 LABEL2" of each record.
Texts records(const std::string& path)
{
    // All three columns come from the same table and so run parallel by record. The scores are
    // text that keeps its decimal point, which is why the expected lines read "120. A A".
    const Texts score = column(path, "SCORE"), from = column(path, "LABEL1"), to = column(path, "LABEL2");
    Texts out;
    for (std::size_t k = 0; k < score.size(); ++k)
        out.push_back(score[k] + " " + from[k] + " " + to[k]);
    return out;
}

class FusionProcTest : public test::ProgramTest {
protected:
    // The report is copied into the workspace because some tests overwrite or remove it, and the
    // fixture itself must stay as it is.
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::locations(workspace.file("AREAS001.DBF"), {"A", "B", "C", "D"});
        test::flows(workspace.file("FLOWS001.DBF"), test::four_area_flows);
        report = workspace.file("IMfus001.txt");
        test::write_file(report, test::read_file(test::fixture_path("regions/fusion_report.txt")));
    }

    // Builds the section as the log writes it, with each key followed by its value on a line of
    // its own. The region labels always go to the field REGION.
    static std::string section(const std::string& report_path, int steps, bool flows)
    {
        std::string text = "# BEGIN FUSION REPORT PROCESSING SECTION\r\n     # FILE NAME FUSION REPORT:\r\n        " +
                           report_path + "\r\n     # NUMBER OF FUSION STEPS TO PROCESS:\r\n        " +
                           std::to_string(steps) + "\r\n     # FIELD NAME ENLARGED AREAS:\r\n        REGION\r\n";
        // These four keys ask for the flows between the regions as well. ORGIN is the key's
        // spelling in the written log too, so it must not be corrected here alone.
        if (flows)
            text += "     # FILE NAME AGGREGATED FLOW DATA:\r\n        AGVIZ.DBF\r\n"
                    "     # FLOW DATA ORGIN FIELD:\r\n        ORIGIN\r\n"
                    "     # FLOW DATA DESTINATION FIELD:\r\n        DESTIN\r\n"
                    "     # FLOW DATA FLOWSIZE FIELD:\r\n        FLOW\r\n";
        return text + "# END FUSION REPORT PROCESSING SECTION\r\n";
    }

    std::string messages() const
    {
        std::string texts;
        for (const UiEvent& e : ui.events(UiEvent::Kind::message))
            texts += e.text + "\n";
        return texts;
    }

    std::string report;
};

TEST_F(FusionProcTest, StepsGiveRegionsAndTheFlowsBetweenThem)
{
    struct Case {
        int steps;
        Texts regions;
        Texts flows;
    };
    // Step 1 joins D to C, step 2 joins B to A and step 3 joins C to A. The flows add up along
    // with the regions: after step 2, A to A is 50 + 20 + 10 + 40 = 120 and A to C is 5 + 10 = 15.
    // The total stays 225 in each case.
    const std::vector<Case> cases = {
        {1,
         {"A", "B", "C", "C"},
         {"50. A A", "20. A B", "5. A C", "10. B A", "40. B B", "10. B C", "5. C A", "10. C B", "75. C C"}},
        {2, {"A", "A", "C", "C"}, {"120. A A", "15. A C", "15. C A", "75. C C"}},
        {3, {"A", "A", "A", "A"}, {"225. A A"}},
    };
    const std::string before = test::read_file(workspace.file("AREAS001.DBF"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        // Each case starts from the table without REGION, so no labels of the case before can pass
        // for its result.
        test::write_file(workspace.file("AREAS001.DBF"), before);
        replay_from_menu(section(report, c.steps, true));
        EXPECT_TRUE(batch_succeeded()) << report_text();
        EXPECT_EQ(column(workspace.file("AREAS001.DBF"), "REGION"), c.regions);
        EXPECT_EQ(records(workspace.file("AGVIZ.DBF")), c.flows);
    }
}

TEST_F(FusionProcTest, StepLinesAreReadByTheirColumns)
{
    // Labels with blanks, a double blank among them, and a wide step number.
    auto line = [](const std::string& number, std::string dissolved, std::string enlarged) {
        // The number comes in as text already four wide, so "   1" and "1000" leave the labels in
        // the same columns.
        dissolved.resize(32, ' ');
        enlarged.resize(32, ' ');
        return number + " " + dissolved + " -> " + enlarged + "         165        11.11%\r\n";
    };
    // The flow table's name holds a blank as well, and the blank line and dashes after the last
    // step must not be taken for steps.
    test::write_file(report, "Destination data from:       AREAS001.DBF\r\nFlow data from:  FLOWS 001.DBF\r\n"
                             "Step Area............................    Area...............\r\n\r\n" +
                                 line("   1", "new  york", "old york") + line("1000", "B", "new  york") +
                                 "\r\n---\r\n");
    const FusionReport got = fusion_report_read(report);
    EXPECT_EQ(got.destination_table, "AREAS001.DBF");
    EXPECT_EQ(got.flow_table, "FLOWS 001.DBF");
    // The lines below index both steps, so a wrong count has to end the test here.
    ASSERT_EQ(got.steps.size(), 2u);
    // Only the padding goes; the double blank inside the label is part of it.
    EXPECT_EQ(got.steps[0].dissolved, "new  york");
    EXPECT_EQ(got.steps[0].enlarged, "old york");
    // Step numbers may jump. Both steps are applied in order below: NEW  YORK becomes OLD YORK in
    // step 1, while B becomes NEW  YORK only in step 1000 and so is not moved on. The areas'
    // labels are in capitals and still match the report's small letters.
    EXPECT_EQ(got.steps[1].step, 1000);
    EXPECT_EQ(got.steps[1].enlarged, "new  york");
    // A label moved by a later step takes along the areas already carrying it.
    EXPECT_EQ(fusion_regions({"", "NEW  YORK", "B", "OLD YORK"}, got, 1000),
              (Texts{"", "OLD YORK", "NEW  YORK", "OLD YORK"}));
}

TEST_F(FusionProcTest, RefusalsAndACancelledFieldChoiceWriteNothing)
{
    // The refusals are checked against the table's bytes, so even an added empty field would show.
    const std::string before = test::read_file(workspace.file("AREAS001.DBF"));

    // This text has a step line but names no tables, and its labels are not in their columns.
    test::write_file(workspace.file("bad.txt"), "Step Area\r\n   1 A -> B\r\n");
    replay_from_menu(section(workspace.file("bad.txt"), 1, true));
    EXPECT_FALSE(batch_succeeded());
    EXPECT_NE(report_text().find("Incorrect Fusion Report: "), std::string::npos) << report_text();

    // The report has three steps, so a fourth cannot be processed.
    replay_from_menu(section(report, 4, true));
    EXPECT_FALSE(batch_succeeded());
    EXPECT_EQ(test::read_file(workspace.file("AREAS001.DBF")), before);
    EXPECT_FALSE(std::filesystem::exists(workspace.file("AGVIZ.DBF")));

    // A flow that is no number, read as 0 it would be no flow: refused naming
    // it before the regions are written.
    const std::string flows = test::read_file(workspace.file("FLOWS001.DBF"));
    // Number parsers may differ on these: "0x10" and "nan" are accepted by some C functions, and
    // 1e39 is a number but beyond the largest single, about 3.4e38.
    for (const char* value : {"abc", "0x10", "nan", "1e39"}) {
        SCOPED_TRACE(value);
        std::string text_flows = flows;
        // A dBASE header has 32 bytes of its own, then a 32-byte descriptor per field up to a
        // carriage return. The name is at the start of the descriptor and the type at byte 11.
        // FLOW is made a character field so that it can hold such a text; comparing the closing
        // zero too keeps out longer names that begin with FLOW.
        for (std::size_t at = 32; text_flows.at(at) != '\r'; at += 32)
            if (text_flows.compare(at, 5, std::string("FLOW\0", 5)) == 0)
                text_flows[at + 11] = 'C';
        // The record index counts from 0, so index 2 is the record 3 of the message.
        test::write_file(workspace.file("FLOWS001.DBF"), test::dbf_with_value(text_flows, 2, "FLOW", value));
        replay_from_menu(section(report, 2, true));
        EXPECT_FALSE(batch_succeeded());
        EXPECT_NE(report_text().find("Field FLOW of record 3 in FLOWS001.DBF holds \"" + std::string(value) + "\""),
                  std::string::npos)
            << report_text();
        EXPECT_EQ(test::read_file(workspace.file("AREAS001.DBF")), before);
        EXPECT_FALSE(std::filesystem::exists(workspace.file("AGVIZ.DBF")));
    }
    // With proper flows back in place, only the Cancel below can keep the aggregated file from
    // being written.
    test::write_file(workspace.file("FLOWS001.DBF"), flows);

    // Interactively the flow fields are asked for; Cancel ends the aggregation.
    shell.input_file_path = report;
    tables.fusion_step_count = 2;
    // A flag of -1 selects a result: the first is the field of region labels, the second the file
    // of aggregated flows. Here only the flows are asked for.
    tables.result_field_flags = {0, -1};
    tables.result_field_names[1] = "AGVIZ.DBF";
    ui.queue_form("Quorparam", [](ModalForm& f) { static_cast<QuorparamForm&>(f).CBcancel_Click(); });
    fusionproc_effe();
    EXPECT_FALSE(std::filesystem::exists(workspace.file("AGVIZ.DBF")));
}

TEST_F(FusionProcTest, TheMenuCommandAsksForTheReportTheStepsAndTheFields)
{
    // The field name the form suggests is kept rather than fixed here, and the checks after the
    // run and after the replay both look for it.
    std::string field;
    ui.queue_file(report);
    ui.queue_form("FusionSteps", [](ModalForm& f) {
        auto& form = static_cast<FusionStepsForm&>(f);
        EXPECT_EQ(form.Title, "Processing fusion report IMfus001.txt");
        EXPECT_EQ(form.Prompt, "Please enter the number of zirodezi fusion steps to process (max 3)");
        form.Text = "2";
        form.OK_Click();
    });
    ui.queue_form("QuorSave", [&](ModalForm& f) {
        auto& form = static_cast<QuorSaveForm&>(f);
        EXPECT_EQ(form.Caption, "Store New Field/File");
        field = form.rows[0].CBXfiname.text;
        // Row 0 stores the region labels under the suggested name, and row 1 stores the aggregated
        // flows under a name set here.
        form.rows[0].Store = true;
        form.rows[1].Store = true;
        form.rows[1].CBXfiname.text = "AGVIZ.DBF";
        form.Command1_Click();
    });
    ui.queue_form("Quorparam", [](ModalForm& f) {
        auto& form = static_cast<QuorparamForm&>(f);
        EXPECT_EQ(form.fields, (Texts{"ORIGIN", "DESTIN", "FLOW"}));
        // The choices are positions in the list of fields checked above: 0 is ORIGIN, 1 is DESTIN
        // and 2 is FLOW.
        form.CBXorig = 0;
        form.CBXdest = 1;
        form.CBXsize = 2;
        form.CBok_Click();
    });
    // Taken before the command adds its field, so the replay further down can start from the same
    // table.
    const std::string before = test::read_file(workspace.file("AREAS001.DBF"));
    log_open();
    menu_click(menu_position("AnalSpatProc"));
    const std::string log = log_close();
    EXPECT_EQ(column(workspace.file("AREAS001.DBF"), to_upper(field)), (Texts{"A", "A", "C", "C"})) << messages();
    EXPECT_EQ(records(workspace.file("AGVIZ.DBF")), (Texts{"120. A A", "15. A C", "15. C A", "75. C C"}));
    // The flow fields close the section; replayed, it writes the same.
    EXPECT_NE(log.find("     # FILE NAME AGGREGATED FLOW DATA:\r\n        AGVIZ.DBF\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("     # FLOW DATA ORGIN FIELD:\r\n        ORIGIN\r\n     # FLOW DATA DESTINATION FIELD:\r\n"
                       "        DESTIN\r\n     # FLOW DATA FLOWSIZE FIELD:\r\n        FLOW\r\n"
                       "# END FUSION REPORT PROCESSING SECTION\r\n"),
              std::string::npos)
        << log;
    // Both results are undone first, so what is found afterwards can only come from the replay.
    test::write_file(workspace.file("AREAS001.DBF"), before);
    std::filesystem::remove(workspace.file("AGVIZ.DBF"));
    // Replays from the section's first line on and drops what the log holds before it.
    replay_from_menu(log.substr(log.find("# BEGIN FUSION REPORT PROCESSING SECTION")));
    EXPECT_TRUE(batch_succeeded()) << report_text();
    EXPECT_EQ(column(workspace.file("AREAS001.DBF"), to_upper(field)), (Texts{"A", "A", "C", "C"}));
    EXPECT_EQ(records(workspace.file("AGVIZ.DBF")), (Texts{"120. A A", "15. A C", "15. C A", "75. C C"}));

    // Not a Fusion Report, and a number of steps beyond the report's: nothing runs.
    test::write_file(workspace.file("other.txt"), "Destination data from: AREAS001.DBF\r\n");
    ui.queue_file(workspace.file("other.txt"));
    menu_click(menu_position("AnalSpatProc"));
    // The command's message spells Fusionreport as one word, unlike the refusal in a replay.
    EXPECT_NE(messages().find("Incorrect Fusionreport: "), std::string::npos) << messages();
    ui.queue_file(report);
    ui.queue_form("FusionSteps", [](ModalForm& f) {
        auto& form = static_cast<FusionStepsForm&>(f);
        form.Text = "4";
        form.OK_Click();
    });
    menu_click(menu_position("AnalSpatProc"));
}

TEST_F(FusionProcTest, TheSectionRoundTrips)
{
    log_open();
    shell.input_file_path = report;
    tables.fusion_step_count = 2;
    // Only the region labels are selected, so the log below has no keys for flows.
    tables.result_field_flags = {-1, 0};
    tables.result_field_names[0] = "REGION";
    fusionproc_effe();
    const std::string log = log_close();
    // The message about the written field is logged inside the section, so a replay has to read
    // past it to reach the end line.
    EXPECT_EQ(log, "# BEGIN FUSION REPORT PROCESSING SECTION\r\n     # FILE NAME FUSION REPORT:\r\n        " + report +
                       "\r\n     # NUMBER OF FUSION STEPS TO PROCESS:\r\n        2\r\n"
                       "     # FIELD NAME ENLARGED AREAS:\r\n        REGION\r\n"
                       "     # BEGIN MESSAGE\r\n        Writing of field(s) REGION completed successfully\r\n"
                       "     # END MESSAGE\r\n# END FUSION REPORT PROCESSING SECTION\r\n");
    EXPECT_EQ(column(workspace.file("AREAS001.DBF"), "REGION"), (Texts{"A", "A", "C", "C"}));

    // Read back, the old key without its colon too, on a fresh table.
    test::locations(workspace.file("AREAS001.DBF"), {"A", "B", "C", "D"});
    std::string old = log;
    // The 14 characters are FUSION REPORT and its colon. The BEGIN line has no colon after REPORT,
    // so the first match is the key of the file name.
    old.replace(old.find("FUSION REPORT:"), 14, "FUSION REPORT");
    for (const std::string& text : {log, old}) {
        // The flags and the path are emptied so that the values checked below must come from the
        // text replayed.
        tables.result_field_flags = {};
        shell.input_file_path.clear();
        replay_from_menu(text);
        EXPECT_TRUE(batch_succeeded()) << report_text();
        EXPECT_EQ(shell.input_file_path, report);
        EXPECT_EQ(tables.fusion_step_count, 2);
        EXPECT_EQ(tables.result_field_flags[0], -1);
        EXPECT_EQ(tables.result_field_flags[1], 0);
        EXPECT_EQ(column(workspace.file("AREAS001.DBF"), "REGION"), (Texts{"A", "A", "C", "C"}));
    }
}

TEST_F(FusionProcTest, AFullLogReplaysTheRunItsDendrogramAndItsProcessingAlikeTwice)
{
    // A second folder with the same input files, so that two separate runs can be compared.
    test::TempFolder second;
    test::locations(second.file("AREAS001.DBF"), {"A", "B", "C", "D"});
    test::flows(second.file("FLOWS001.DBF"), test::four_area_flows);
    // The replayed run has to make its own report; the copy from the fixture must not stand in for
    // it.
    std::filesystem::remove(report);
    // The log is prepared for each folder in turn, and a run that fails shows its error file.
    for (const test::TempFolder* folder : {&workspace, &second})
        ASSERT_EQ(test::replay_program(*folder, "fusion.flg", test::fixture_log("fusionproc_replay.flg", *folder)), 0)
            << test::read_file(folder->file("run.err"));
    EXPECT_EQ(column(workspace.file("AREAS001.DBF"), "FR2STEPS"), (Texts{"A", "A", "C", "C"}));
    EXPECT_EQ(records(workspace.file("AGVIZ002.DBF")), (Texts{"120. A A", "15. A C", "15. C A", "75. C C"}));
    EXPECT_NE(test::read_file(workspace.file("IMdend01.txt")).find("I N T R A M A X"), std::string::npos);
    // Compared byte for byte, so these files may hold nothing that changes with the folder or the
    // run.
    for (const char* name : {"AREAS001.DBF", "AGVIZ002.DBF", "IMdend01.txt"})
        EXPECT_EQ(test::read_file(workspace.file(name)), test::read_file(second.file(name))) << name;
}

} // namespace
} // namespace qv
