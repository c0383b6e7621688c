// The Zirodezi dendrogram of the four areas' relative run: rows, corners,
// lines and grid dots at their positions in both lay-outs, and the whole
// files as golden files; an upper-cased label beginning with a letter above
// code 96 keeps its sub-tree.
#include "fixture.h"

#include "platform/scripted_ui.h"
#include "regions/dendrogram.h"
#include "regions/quorimxt.h"
#include "shell/menutree.h"
#include "tables/quorsave.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

class DendrogramTest : public test::ProgramTest {
protected:
    // The tree lines of a run from the menu, alphabetical names.
    std::vector<std::string> run(bool wide, std::string* whole = nullptr)
    {
        test::four_areas(workspace);
        ui.queue_form("QuorImxT", [wide](ModalForm& f) {
            auto& form = static_cast<QuorImxTForm&>(f);
            form.Option4_Click();
            if (wide)
                form.Option2_Click();
            form.CBXok_Click();
        });
        ui.queue_form("QuorSave", [](ModalForm& f) {
            auto& form = static_cast<QuorSaveForm&>(f);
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
        for (std::size_t to; (to = text.find("\r\n", from)) != std::string::npos; from = to + 2)
            lines.push_back(text.substr(from, to - from));
        // The tree lies between the first and the second tick line.
        std::vector<std::string> tree;
        int ticks = 0;
        for (const std::string& line : lines) {
            if (line.find_first_not_of(" .") == std::string::npos && !line.empty())
                ++ticks;
            else if (ticks == 1)
                tree.push_back(line);
        }
        return tree;
    }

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
    ASSERT_EQ(tree.size(), 7u) << text;
    for (const auto& [line, label] : std::vector<std::pair<int, std::string>>{{1, "A"}, {3, "B"}, {5, "C"}, {7, "D"}})
        EXPECT_EQ(tree[static_cast<std::size_t>(line - 1)].substr(0, 25), label + std::string(24, ' ')) << line;
    EXPECT_EQ(at(tree, 1, 26), 195);
    for (int p = 27; p <= 112; ++p)
        ASSERT_EQ(at(tree, 1, p), 196) << p;
    EXPECT_EQ(at(tree, 1, 113), 191);
    EXPECT_EQ(at(tree, 1, 116), '.');
    EXPECT_EQ(at(tree, 1, 126), '.');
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
    EXPECT_EQ(at(tree, 5, 63), 191);
    EXPECT_EQ(at(tree, 7, 63), 217);
    EXPECT_EQ(at(tree, 1, 69), 191);
    EXPECT_EQ(at(tree, 3, 69), 217);
    EXPECT_EQ(at(tree, 2, 76), 191);
    EXPECT_EQ(at(tree, 6, 76), 217);
    EXPECT_TRUE(test::matches_golden(text, "regions/dendrogram_narrow.txt"));
}

} // namespace
} // namespace qv
