// What the main window tells a person, as a user trial found it: the
// project in the title bar, the Technical Support text, and a legend whose
// entries can be told apart.
#include "main_road.h"

#include "mapview/state.h"
#include "servicemodels/squares.h"

#include <QPainter>
#include <QPlainTextEdit>

namespace qv {
namespace {

using namespace window_road;

// The sample's log up to the end of its first PROJECT SECTION, which names
// the project file without its folder.
std::string sample_project_section()
{
    const std::string log = test::read_file((sample_folder() / "region.flg").string());
    const std::string end = "# END PROJECT SECTION";
    return log.substr(0, log.find(end) + end.size()) + "\r\n";
}

// A project made at the window and the sample's project replayed from the
// menu: both title bars name the project the same way, by its full path.
TEST_F(MainRoad, TheTitleBarNamesANewProjectAndAReplayedOneAlike)
{
    location_file_write(ws.path());
    test::write_file(ws.file("title.flg"), sample_project_section());
    std::string new_title, replayed_title, lines;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        centres_project_new(d, "trips.fpf");
        new_title = d.window()->windowTitle().toStdString();
        d.picture(with_title_bar(d.window()), "words-01-new-project-title.png");
        log_replay(d, "title.flg", "words-02-report.png", lines);
        replayed_title = d.window()->windowTitle().toStdString();
        d.picture(with_title_bar(d.window()), "words-03-replayed-project-title.png");
    });
    EXPECT_EQ(status, 0);
    EXPECT_NE(lines.find("processed successfully"), std::string::npos) << lines;
    EXPECT_NE(new_title.find("[" + ws.file("trips.fpf") + "]"), std::string::npos) << new_title;
    EXPECT_NE(replayed_title.find("[" + ws.file("region.fpf") + "]"), std::string::npos) << replayed_title;
    // Apart from the project, the two titles read the same.
    EXPECT_EQ(new_title.substr(0, new_title.find('[')), replayed_title.substr(0, replayed_title.find('[')));
}

// Help > Technical Support shows the text shipped beside the program, not a
// warning that the workspace lacks it.
TEST_F(MainRoad, TechnicalSupportShowsTheTextShippedWithTheProgram)
{
    const fs::path shipped = fs::path(QUORVAN_EXECUTABLE).parent_path() / "TechSup74.txt";
    fs::copy_file(shipped, ws.path() / "bin" / "TechSup74.txt");
    std::string shown;
    bool editable = false;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        d.expect("Technical Support", [&](QWidget* window) {
            if (auto* text = window->findChild<QPlainTextEdit*>("txtInfo")) {
                shown = text->toPlainText().toStdString();
                editable = !text->isReadOnly();
            }
            d.picture(window->grab().toImage(), "words-04-technical-support.png");
            test::WindowDriver::press(window, "cmdOK");
        });
        d.choose("mainhel(2)");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shown.find("WARNING"), std::string::npos) << shown;
    EXPECT_NE(shown.find("SHAPEFILES THAT ARE NOT CONVERTED"), std::string::npos) << shown;
    EXPECT_TRUE(editable);
}

// The colours of a sample picture that are neither its background nor white.
std::set<QRgb> sample_colours(const QImage& sample)
{
    const QRgb back = sample.pixel(0, 0) & 0xFFFFFF;
    std::set<QRgb> colours;
    for (int y = 0; y < sample.height(); ++y)
        for (int x = 0; x < sample.width(); ++x)
            if (const QRgb c = sample.pixel(x, y) & 0xFFFFFF; c != back && c != 0xFFFFFF)
                colours.insert(c);
    return colours;
}

// A visual expansion run from the menu: its last picture's legend ends with
// the supply locations' ranking, labels on the map, whose sample is their
// text in their colour, not an area in a shade close to "Out of Reach".
TEST_F(MainRoad, TheRankingsLegendSampleIsToldFromOutOfReach)
{
    test::row_of_squares(ws);
    test::write_file(ws.file("visual.flg"),
                     test::head_of_log(ws) + test::view_section(5) +
                         test::run_section({"EXPANSION", 14, "", "Number of identified sites reaches 2", "V14", "",
                                            "1", "VISUAL"}));
    std::string lines;
    QImage ranking, out_of_reach;
    std::string ranking_tag;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        log_replay(d, "visual.flg", "words-05-report.png", lines);
        d.picture(d.window()->grab().toImage(), "words-06-ranking-legend.png");
        const auto& entries = mapview.legend_entries;
        for (int k = 1; k <= mapview.legend_count && static_cast<std::size_t>(k) < entries.size(); ++k) {
            const LegendEntry& entry = entries[static_cast<std::size_t>(k)];
            if (entry.tag == "Out of Reach")
                out_of_reach = entry.sample_image;
            if (entry.tag.find("Ranking") != std::string::npos) {
                ranking = entry.sample_image;
                ranking_tag = entry.tag;
            }
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_NE(lines.find("processed successfully"), std::string::npos) << lines;
    ASSERT_FALSE(ranking.isNull()) << lines;
    ASSERT_FALSE(out_of_reach.isNull());
    {
        // The two samples side by side, four times their size, to look at.
        QImage pair(ranking.width() * 8 + 8, ranking.height() * 4, QImage::Format_RGB32);
        pair.fill(Qt::white);
        QPainter painter(&pair);
        painter.drawImage(QRect(0, 0, ranking.width() * 4, ranking.height() * 4), ranking);
        painter.drawImage(QRect(ranking.width() * 4 + 8, 0, out_of_reach.width() * 4, out_of_reach.height() * 4),
                          out_of_reach);
        painter.end();
        test::WindowDriver::picture(pair, "words-07-ranking-and-out-of-reach-samples.png");
    }
    const std::set<QRgb> text = sample_colours(ranking);
    const std::set<QRgb> area = sample_colours(out_of_reach);
    ASSERT_FALSE(text.empty()) << "the ranking's sample shows something";
    // The labels are black: their sample's darkest colour is theirs.
    EXPECT_EQ(*std::min_element(text.begin(), text.end(), [](QRgb a, QRgb b) { return qGray(a) < qGray(b); }),
              0x000000u);
    for (const QRgb c : area)
        EXPECT_EQ(text.count(c), 0u) << "the Out of Reach shade " << std::hex << c << " in the ranking's sample";
}

} // namespace
} // namespace qv
