// The Zirodezi dendrogram of the four areas' relative run: rows, corners,
// lines and grid dots at their positions in both lay-outs, and the whole
// files as golden files; an upper-cased label beginning with a letter above
// code 96 keeps its sub-tree.
#include "fixture.h"

#include "platform/scripted_ui.h"
#include "regions/dendrogram.h"
#include "regions/quorimxt.h"
#include "regions/zirodezi.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "tables/quorsave.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

// Checks the text drawing of a fusion tree, from the menu and from records made by hand. For the
// menu tests, run opens the four areas, answers the two forms, and cuts the tree out of the saved
// file; at then probes single characters of it. The other tests build a record list, a header
// followed by steps in order, and pass it to the layout and drawing functions, or place it in the
// shared zirodezi state. Golden files fix the whole text where single positions are not enough.
class DendrogramTest : public test::ProgramTest {
protected:
    // The tree lines of a run from the menu, alphabetical names.
    std::vector<std::string> run(bool wide, std::string* whole = nullptr)
    {
        test::four_areas(workspace);
        // Both forms are queued before the menu click, since the command opens them while it runs
        // and needs the answers ready.
        ui.queue_form("QuorImxT", [wide](ModalForm& f) {
            auto& form = static_cast<QuorImxTForm&>(f);
            form.Option4_Click();
            if (wide)
                form.Option2_Click();
            form.CBXok_Click();
        });
        ui.queue_form("QuorSave", [](ModalForm& f) {
            auto& form = static_cast<QuorSaveForm&>(f);
            // Only the second row is stored, under the name that is read back below.
            form.rows[0].Store = false;
            form.rows[1].Store = true;
            form.rows[1].CBXfiname.text = "IMdend01.txt";
            form.Command1_Click();
        });
        menu_click(menu_position("AnalIntrCont"));
        const std::string text = test::read_file(workspace.file("IMdend01.txt"));
        if (whole)
            *whole = text;
        std::vector<std::string> lines;
        std::size_t from = 0;
        // Takes only lines closed by CR LF; text after the last pair would be dropped.
        for (std::size_t to; (to = text.find("\r\n", from)) != std::string::npos; from = to + 2)
            lines.push_back(text.substr(from, to - from));
        // The tree lies between the first and the second tick line.
        std::vector<std::string> tree;
        int ticks = 0;
        for (const std::string& line : lines) {
            // A tick line holds nothing but blanks and dots. An empty line is not one, so inside
            // the tree it is kept as a row and would show in the size check.
            if (line.find_first_not_of(" .") == std::string::npos && !line.empty())
                ++ticks;
            else if (ticks == 1)
                tree.push_back(line);
        }
        return tree;
    }

    // Line and position count from 1, as in the drawing. A short line throws instead of being read
    // past its end. The cast is needed where char is signed: code 195 would otherwise compare as
    // -61.
    static unsigned char at(const std::vector<std::string>& tree, int line, int position)
    {
        return static_cast<unsigned char>(
            tree.at(static_cast<std::size_t>(line - 1)).at(static_cast<std::size_t>(position - 1)));
    }
};

TEST_F(DendrogramTest, TheWideTreeOfTheFourAreas)
{
    std::string text;
    const std::vector<std::string> tree = run(true, &text);
    // Each area has an odd row and the junctions lie on the rows between, so four areas take 2 * 4
    // - 1 = 7 lines.
    ASSERT_EQ(tree.size(), 7u) << text;
    for (const auto& [line, label] : std::vector<std::pair<int, std::string>>{{1, "A"}, {3, "B"}, {5, "C"}, {7, "D"}})
        EXPECT_EQ(tree[static_cast<std::size_t>(line - 1)].substr(0, 25), label + std::string(24, ' ')) << line;
    EXPECT_EQ(at(tree, 1, 26), 195);
    for (int p = 27; p <= 112; ++p)
        ASSERT_EQ(at(tree, 1, p), 196) << p;
    EXPECT_EQ(at(tree, 1, 113), 191);
    EXPECT_EQ(at(tree, 1, 116), '.');
    EXPECT_EQ(at(tree, 1, 126), '.');
    // C and D (rows 5 and 7) join at position 99, A and B (rows 1 and 3) only at 113: the earlier
    // fusion, with the lower cumulative value, lies further left.
    EXPECT_EQ(at(tree, 5, 99), 191);
    EXPECT_EQ(at(tree, 7, 99), 217);
    EXPECT_EQ(at(tree, 1, 113), 191);
    EXPECT_EQ(at(tree, 3, 113), 217);
    // The merged branches go on from their junctions to step 3's corners.
    EXPECT_EQ(at(tree, 6, 99), 195);
    EXPECT_EQ(at(tree, 2, 113), 195);
    EXPECT_EQ(at(tree, 2, 126), 191);
    EXPECT_EQ(at(tree, 6, 126), 217);
    for (int line = 3; line <= 5; ++line)
        EXPECT_EQ(at(tree, line, 126), 179) << line;
    EXPECT_TRUE(test::matches_golden(text, "regions/dendrogram_wide.txt"));
}

TEST_F(DendrogramTest, TheNarrowTreeOfTheFourAreas)
{
    std::string text;
    const std::vector<std::string> tree = run(false, &text);
    ASSERT_EQ(tree.size(), 7u) << text;
    // The same three joins as in the wide tree, in the same order, at 63, 69 and 76 instead of 99,
    // 113 and 126.
    EXPECT_EQ(at(tree, 5, 63), 191);
    EXPECT_EQ(at(tree, 7, 63), 217);
    EXPECT_EQ(at(tree, 1, 69), 191);
    EXPECT_EQ(at(tree, 3, 69), 217);
    EXPECT_EQ(at(tree, 2, 76), 191);
    EXPECT_EQ(at(tree, 6, 76), 217);
    EXPECT_TRUE(test::matches_golden(text, "regions/dendrogram_narrow.txt"));
}

// Makes one fusion: the dissolved area goes into the enlarged one. The whole cumulative value is
// put in the first part and the second is 0.
fusion_record step(std::int32_t number, std::int32_t dissolved, const std::string& dissolved_label,
                   std::int32_t enlarged, const std::string& enlarged_label, double cumulative)
{
    fusion_record r;
    r.step = number;
    r.intra_part1 = cumulative;
    r.intra_part2 = 0;
    r.dissolved_area = dissolved;
    r.dissolved_label = dissolved_label;
    // Pads the label with blanks to 32 characters, the width of LABEL in the location tables; a
    // longer one would be cut.
    r.dissolved_label.resize(32, ' ');
    r.enlarged_area = enlarged;
    r.enlarged_label = enlarged_label;
    r.enlarged_label.resize(32, ' ');
    return r;
}

// The first record uses the same two parts differently: flow inside the areas, then all flow. For
// the four areas these are 50 + 40 + 30 + 20 = 140 and 225; fusing D into C adds 15 + 10 and gives
// the 165 of step 1.
fusion_record header(double intrazonal, double total)
{
    fusion_record h;
    h.intra_part1 = intrazonal;
    h.intra_part2 = total;
    return h;
}

// The first characters of the label rows.
std::vector<std::string> row_labels(const std::vector<std::string>& lines)
{
    std::vector<std::string> labels;
    // Steps by two to skip the junction rows. A label ends at its first blank, so this suits
    // one-word labels only.
    for (std::size_t k = 0; k < lines.size(); k += 2)
        labels.push_back(lines[k].substr(0, lines[k].find(' ')));
    return labels;
}

TEST_F(DendrogramTest, ARunWithoutWindowReportsEachStage)
{
    // Sets the state that an analysis would leave, so the drawing can be run without forms.
    zirodezi.fusion_records = {header(140, 225), step(1, 4, "D", 3, "C", 165), step(2, 2, "B", 1, "A", 195)};
    mapfiles.destination_count = 4;
    // The log must be open before the drawing starts, because log_close hands back the report that
    // is searched below.
    log_open();
    shell.io_mode = io::batch_windowless;
    zirodezi_dendrogram(workspace.file("tree.txt"));
    shell.io_mode = io::interactive;
    EXPECT_TRUE(std::filesystem::exists(workspace.file("tree.txt")));
    const std::string report = log_close();
    std::size_t at = 0;
    for (const char* wait :
         {"Preprocessing fusion data...", "Determining dendrogram presentation order...",
          "Calculating the dendrogram...", "Drawing the dendrogram...", "Postprocessing dendrogram..."}) {
        // Each search starts where the last text was found, which proves the order. After one miss
        // the position is npos, so the later ones fail too.
        at = report.find(wait, at);
        EXPECT_NE(at, std::string::npos) << wait << " in order in\n" << report;
    }
}

TEST(Dendrogram, ARunStoppedEarlyIsJoinedByALinkRecord)
{
    // Contiguity stopped after D -> C and B -> A: a link puts A's region under C.
    const std::vector<fusion_record> run = {header(140, 225), step(1, 4, "D", 3, "C", 165),
                                            step(2, 2, "B", 1, "A", 195)};
    const DendroLayout layout = dendrogrm_layout(run, 4, true);
    // Header, two steps and the added link make four. The link takes the next number, 3, and
    // dissolves area 1 (A) into area 3 (C), so C's region is listed first.
    ASSERT_EQ(layout.records.size(), 4u);
    EXPECT_EQ(layout.records[3].dissolved_area, 1);
    EXPECT_EQ(layout.records[3].enlarged_area, 3);
    EXPECT_EQ(layout.records[3].step, 3);
    EXPECT_EQ(row_labels(dendrogrm_lines(layout, true)), (std::vector<std::string>{"C", "D", "A", "B"}));
    EXPECT_TRUE(test::matches_golden(zirodezi_dendrogram_text(run, 4, true), "regions/dendrogram_link.txt"));
}

// The byte \xC9 is 201, or -55 where char is signed, so a comparison with 96 depends on the sign.
// The escape ends before V, which is not a hex digit.
TEST(Dendrogram, ALabelBeyondTheLettersKeepsItsSubTree)
{
    // \xC9VORA is the upper-cased label of an area with areas dissolved into it.
    const std::vector<fusion_record> run = {header(10, 100), step(1, 3, "X", 2, "\xC9VORA", 40),
                                            step(2, 2, "\xC9VORA", 1, "A", 80)};
    // The order goes down from the last enlarged area: A, then the area dissolved into it, then X,
    // which that one had taken in before. X is missing or misplaced if the middle label is taken
    // for one without a sub-tree.
    EXPECT_EQ(row_labels(dendrogrm_lines(dendrogrm_layout(run, 3, false), false)),
              (std::vector<std::string>{"A", "\xC9VORA", "X"}));
    EXPECT_TRUE(test::matches_golden(zirodezi_dendrogram_text(run, 3, false), "regions/dendrogram_evora.txt"));
    // An origin-only area (numbered beyond the destinations) is not descended.
    EXPECT_NE(row_labels(dendrogrm_lines(dendrogrm_layout(run, 1, false), false)),
              (std::vector<std::string>{"A", "\xC9VORA", "X"}));
}

} // namespace
} // namespace qv
