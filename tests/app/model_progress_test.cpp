// At the main window: a coverage model replayed from the menu runs inside
// the report window, whose bar shows the model's progress and never moves
// back while the model's inner steps come and go; a visual expansion run
// counts and shows its own sites as served.
#include "main_road.h"

#include "mapview/drawing.h"
#include "mapview/legend.h"
#include "mapview/mappage.h"
#include "servicemodels/squares.h"

#include <QListWidget>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {
namespace {

using namespace window_road;

// The report's bar, with the window following the run at every yield, not
// only every tenth of a second, so that each value the bar takes is seen.
QProgressBar* followed_bar(QWidget* report)
{
    for (QTimer* follow : report->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        if (follow->interval() == 100)
            follow->setInterval(0);
    return report->findChild<QProgressBar*>("ProgressBar1");
}

// Whether some line of a report's list holds each of `texts`, kept as lines
// come and go: a search of the whole list at each change costs the square
// of the report's length, and a long run's report has thousands of lines.
class LinesHolding {
public:
    // Read from the list's model, which sends its last changes while the
    // list around it is already gone.
    static std::shared_ptr<const LinesHolding> watch(QListWidget* list, QStringList texts)
    {
        QAbstractItemModel* model = list->model();
        auto lines = std::shared_ptr<LinesHolding>(new LinesHolding(model, std::move(texts)));
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model,
                         [lines](const QModelIndex&, int first, int last) { lines->add(first, last, 1); });
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, model,
                         [lines](const QModelIndex&, int first, int last) { lines->add(first, last, -1); });
        QObject::connect(model, &QAbstractItemModel::modelReset, model, [lines] { lines->recount(); });
        return lines;
    }
    bool any(const QString& text) const { return counts_[static_cast<std::size_t>(texts_.indexOf(text))] > 0; }

private:
    LinesHolding(QAbstractItemModel* model, QStringList texts)
        : model_(model), texts_(std::move(texts)), counts_(static_cast<std::size_t>(texts_.size()), 0)
    {
        recount();
    }
    void add(int first, int last, int step)
    {
        for (int row = first; row <= last; ++row) {
            const QString line = model_->index(row, 0).data().toString();
            for (qsizetype k = 0; k < texts_.size(); ++k)
                if (line.contains(texts_[k]))
                    counts_[static_cast<std::size_t>(k)] += step;
        }
    }
    void recount()
    {
        std::fill(counts_.begin(), counts_.end(), 0);
        add(0, model_->rowCount() - 1, 1);
    }

    QAbstractItemModel* model_;
    QStringList texts_;
    std::vector<int> counts_;
};

// Each value the report's bar takes while `running` holds; the report is
// pictured the first time the bar reaches half way.
void record_bar_while(test::WindowDriver& d, QWidget* report, QProgressBar* bar, std::function<bool()> running,
                      std::vector<int>& values, const char* halfway)
{
    QObject::connect(bar, &QProgressBar::valueChanged, report, [&d, &values, running, report, halfway](int value) {
        if (!running())
            return;
        values.push_back(value);
        if (value >= 50 && std::none_of(values.begin(), values.end() - 1, [](int v) { return v >= 50; }))
            QTimer::singleShot(0, report, [&d, report, halfway] { d.picture(report->grab().toImage(), halfway); });
    });
}

// A square grid of `side` by `side` squares S100 on, of uneven weights unless
// `even_weights`, the first `centres` of them the start sites.
void write_grid(const test::TempFolder& ws, int side, bool even_weights, int centres)
{
    test::Squares grid;
    for (int k = 0; k < side * side; ++k) {
        grid.corners.emplace_back(k % side, k / side);
        grid.labels.push_back("S" + std::to_string(100 + k));
        grid.pop.push_back(even_weights ? 10.0 : 10.0 + (k * 37) % 23);
        grid.nogo.push_back(0);
        grid.start.push_back(k < centres ? 1 : 0);
    }
    test::write_squares(ws, grid);
}

TEST_F(MainRoad, TheReportWindowsBarNeverMovesBackWhileAModelRuns)
{
    // A grid of squares: each inner step walks enough records to yield, and
    // the window shows its bar at the yields.
    write_grid(ws, 12, false, 0);
    test::write_file(
        ws.file("squares.flg"),
        test::head_of_log(ws) +
            test::run_section({"EXPANSION", 14, "", "Number of identified sites reaches 4", "RANK14", "", "1"}));
    // The bar's values once the report names the model's section.
    std::vector<int> during_model;
    std::string lines;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        d.expect("Run Log in Batchmode",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "squares.flg"); });
        WhenShown follow("Progress Report", [&](QWidget* report) {
            auto* bar = followed_bar(report);
            auto* list = report->findChild<QListWidget*>("List1");
            ASSERT_TRUE(bar && list);
            const auto lines_now = LinesHolding::watch(list, {"SERVICE LOCATION MODEL SECTION"});
            record_bar_while(
                d, report, bar, [lines_now] { return lines_now->any("SERVICE LOCATION MODEL SECTION"); },
                during_model, "model-progress-halfway.png");
        });
        d.expect("Progress Report",
                 [&](QWidget* report) { report_when_done(d, report, "model-progress-report.png", lines); });
        d.choose("MainOptiIOmode(7)");
    });
    EXPECT_EQ(status, 0);
    EXPECT_NE(lines.find("Ready running Greedy - Best Effect on Customer Coverage model"), std::string::npos) << lines;
    ASSERT_FALSE(during_model.empty()) << lines;
    EXPECT_TRUE(std::is_sorted(during_model.begin(), during_model.end())) << ::testing::PrintToString(during_model);
    EXPECT_EQ(during_model.back(), 100) << "the last of four sites found";
    EXPECT_TRUE(std::any_of(during_model.begin(), during_model.end(), [](int v) { return v > 0 && v < 100; }))
        << "the bar moves with the rounds: " << ::testing::PrintToString(during_model);
}

// The expansion that finds the best 3 for the overall average distance,
// with no range, over a table whose shortest distance is 0: every client is
// served after every round, its sites included, and the map shows all five
// squares in reach.
TEST_F(MainRoad, AnExpansionRunCountsAndShowsItsOwnSitesAsServed)
{
    test::row_of_squares(ws);
    const std::string head = test::head_of_log(ws);
    ASSERT_NE(head.find("# SHORTEST DISTANCE:\r\n        0\r\n"), std::string::npos);
    test::write_file(ws.file("average.flg"),
                     head + test::view_section(5) +
                         test::run_section({"EXPANSION", model_type::greedy_average, "",
                                            "Number of identified sites reaches 3", "BEST3", "", "[NONE]", "VISUAL"}));
    std::string lines;
    QImage map;
    std::vector<QPoint> squares;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        log_replay(d, "average.flg", "expansion-served-report.png", lines);
        map = d.map_area();
        d.picture(d.window()->grab().toImage(), "expansion-served-map.png");
        // Inside each square, where the map picture stands on the page.
        for (int square = 0; square < 5; ++square) {
            QPoint at;
            ASSERT_TRUE(picture_point(square + 0.5f, 0.3f, at));
            squares.push_back(map_picture_rect().topLeft() + at);
        }
    });
    EXPECT_EQ(status, 0);
    std::vector<std::string> served;
    const std::string counted = "Number of client locations fully served:";
    for (std::size_t at = lines.find(counted); at != std::string::npos; at = lines.find(counted, at + 1))
        served.push_back(lines.substr(at + counted.size(), lines.find('\n', at) - at - counted.size()));
    const std::string all = " " + std::to_string(test::row_clients_served({1, 2, 3}, 4)) + "/ 5";
    EXPECT_EQ(served, std::vector<std::string>(3, all)) << lines;
    // The five squares in the colour of "In Reach", none "Out of Reach". An
    // excluded square is hatched over its shade: a few pixels around the
    // point show the shade between the hatch's lines.
    std::optional<QRgb> in, out;
    for (int k = 1; k <= mapview.legend_count; ++k) {
        const LegendEntry& entry = mapview.legend_entries.at(static_cast<std::size_t>(k));
        if (entry.tag == "In Reach")
            in = color_of(entry.sample.fill_color).rgb() & 0xFFFFFF;
        if (entry.tag == "Out of Reach")
            out = color_of(entry.sample.fill_color).rgb() & 0xFFFFFF;
    }
    ASSERT_TRUE(in && out);
    std::string shown;
    for (const QPoint& at : squares) {
        bool seen_in = false, seen_out = false;
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy) {
                const QRgb pixel = map.pixel(at + QPoint(dx, dy)) & 0xFFFFFF;
                seen_in = seen_in || pixel == *in;
                seen_out = seen_out || pixel == *out;
            }
        shown += seen_in && !seen_out ? "in " : "out ";
    }
    EXPECT_EQ(shown, "in in in in in ");
}

// A Spatial Pareto run of many rounds, depth first on a grid: the bar comes
// with the model, advances as its branches are settled and stays, however
// its inner steps come and go, until the model has ended.
TEST_F(MainRoad, TheSpatialParetoBarAdvancesAndStaysUntilTheRunEnds)
{
    write_grid(ws, 6, true, 0);
    test::write_file(ws.file("pareto.flg"),
                     test::head_of_log(ws) + test::model_section({{"MODEL CATEGORY:", "COVERAGE"},
                                                                  {"MODEL TYPE:", "SPATIAL PARETO"},
                                                                  {"PARTIAL SOLUTION: ", "[NONE]"},
                                                                  {"DISTANCE RANGE:", "1"},
                                                                  {"SOLUTION METHOD:", "DEPTH FIRST"},
                                                                  {"RESULT FIELD:", "PARETO"},
                                                                  {"RUN MODE:", "NOT VISUAL"}}));
    // While the model runs: each value the bar takes, and each time the bar
    // was hidden.
    std::vector<int> during_model;
    int hidden_during_model = 0;
    int rounds = 0;
    std::string lines;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        d.expect("Run Log in Batchmode",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "pareto.flg"); });
        WhenShown follow("Progress Report", [&](QWidget* report) {
            auto* bar = followed_bar(report);
            auto* list = report->findChild<QListWidget*>("List1");
            ASSERT_TRUE(bar && list);
            // From the model's first round to its closing line.
            const auto lines_now = LinesHolding::watch(list, {"Coverage model: round", "Ready running"});
            const auto model_running = [lines_now] {
                return lines_now->any("Coverage model: round") && !lines_now->any("Ready running");
            };
            record_bar_while(d, report, bar, model_running, during_model, "pareto-progress-halfway.png");
            auto* watch = new QTimer(report);
            QObject::connect(watch, &QTimer::timeout, report, [&, bar, model_running] {
                if (model_running() && !bar->isVisible())
                    ++hidden_during_model;
            });
            watch->start(0);
        });
        d.expect("Progress Report",
                 [&](QWidget* report) { report_when_done(d, report, "pareto-progress-report.png", lines); });
        d.choose("MainOptiIOmode(7)");
    });
    EXPECT_EQ(status, 0);
    for (std::size_t at = lines.find("Coverage model: round"); at != std::string::npos;
         at = lines.find("Coverage model: round", at + 1))
        ++rounds;
    EXPECT_NE(lines.find("Ready running Spatial Pareto model"), std::string::npos) << lines;
    EXPECT_GE(rounds, 40) << lines;
    ASSERT_FALSE(during_model.empty()) << lines;
    EXPECT_TRUE(std::is_sorted(during_model.begin(), during_model.end())) << ::testing::PrintToString(during_model);
    EXPECT_GE(std::count_if(during_model.begin(), during_model.end(), [](int v) { return v > 0 && v < 100; }), 5)
        << "the bar advances with the rounds: " << ::testing::PrintToString(during_model);
    EXPECT_EQ(during_model.back(), 100) << "the search ended with its best cover";
    EXPECT_EQ(hidden_during_model, 0) << "the bar stays while the model runs";
}

// A Hotelling run of many rounds, its length not known beforehand: the bar
// moves on with every round, never back, and is full once the run ends.
TEST_F(MainRoad, TheHotellingBarAdvancesWithItsRoundsAndIsFullAtTheEnd)
{
    // Three centres side by side in a corner of a grid of unequal weights:
    // they move one at a time over many rounds (some forty on six by six).
    write_grid(ws, 6, false, 3);
    test::write_file(ws.file("hotelling.flg"),
                     test::head_of_log(ws) + test::model_section({{"MODEL CATEGORY:", "RELOCATION"},
                                                                  {"MODEL TYPE:", "HOTELLING"},
                                                                  {"FIXED LOCATIONS: ", "[NONE]"},
                                                                  {"NO-GO LOCATIONS FIELD NAME:", "[NONE]"},
                                                                  {"MOVABLE LOCATIONS: ", "START"},
                                                                  {"WEIGHT:", "POP"},
                                                                  {"DISTANCE RANGE:", "[NONE]"},
                                                                  {"RESULT FIELD:", "HOT"},
                                                                  {"RUN MODE:", "NOT VISUAL"}}));
    // Each value the bar takes from the first round to the closing line,
    // and the bar as the closing line is shown.
    std::vector<int> during_model;
    int at_end = -1;
    std::string lines;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        d.expect("Run Log in Batchmode",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "hotelling.flg"); });
        WhenShown follow("Progress Report", [&](QWidget* report) {
            auto* bar = followed_bar(report);
            auto* list = report->findChild<QListWidget*>("List1");
            ASSERT_TRUE(bar && list);
            const auto lines_now = LinesHolding::watch(list, {"Relocation model: round", "Ready running"});
            const auto model_running = [lines_now] {
                return lines_now->any("Relocation model: round") && !lines_now->any("Ready running");
            };
            record_bar_while(d, report, bar, model_running, during_model, "hotelling-progress-halfway.png");
            QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, report, [&at_end, bar, lines_now] {
                if (at_end < 0 && lines_now->any("Ready running"))
                    at_end = bar->value();
            });
        });
        d.expect("Progress Report",
                 [&](QWidget* report) { report_when_done(d, report, "hotelling-progress-report.png", lines); });
        d.choose("MainOptiIOmode(7)");
    });
    EXPECT_EQ(status, 0);
    int rounds = 0;
    for (std::size_t at = lines.find("Relocation model: round"); at != std::string::npos;
         at = lines.find("Relocation model: round", at + 1))
        ++rounds;
    EXPECT_NE(lines.find("Ready running Hotelling model"), std::string::npos) << lines;
    EXPECT_GE(rounds, 5) << lines;
    ASSERT_FALSE(during_model.empty()) << lines;
    EXPECT_TRUE(std::is_sorted(during_model.begin(), during_model.end())) << ::testing::PrintToString(during_model);
    EXPECT_GE(std::count_if(during_model.begin(), during_model.end(), [](int v) { return v > 0 && v < 100; }), 3)
        << "the bar advances with the rounds: " << ::testing::PrintToString(during_model);
    EXPECT_EQ(at_end, 100) << ::testing::PrintToString(during_model);
}

} // namespace
} // namespace qv
