// Shared helpers of the conversion tests.
#include "convert_support.h"

#include "convert/quorlist.h"
#include "convert/quormif.h"
#include "platform/files.h"
#include "project/state.h"
#include "shell/iomode.h"
#include "shell/state.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace qv::test {

// Lets a test drive a conversion without a user and then take its output apart. Form answers are
// queued under the form's name, so they must be in place before the conversion that asks for them.
// open_conversion_log and close_conversion_log bracket a logged run through the shared project and
// shell state. bna_objects turns BNA text into objects, and bna_rings splits the points of one
// polygon into rings.
void ConversionTest::pick(int column)
{
    ui.queue_form("Quorlist", [column](ModalForm& form) {
        auto& list = static_cast<QuorlistForm&>(form);
        list.view().selected = column;
        list.Okay_Click();
    });
}

void ConversionTest::queue_mif_metres()
{
    ui.queue_form("QuorMIF", [](ModalForm& form) {
        auto& f = static_cast<QuorMIFForm&>(form);
        f.Option1_Click(2);
        f.cbxMapunits_Click("Meters (7)");
        f.OK_Click();
    });
}

std::string ConversionTest::last_message() const
{
    const auto boxes = ui.events(UiEvent::Kind::message);
    return boxes.empty() ? std::string() : boxes.back().text;
}

void copy_fixture(const TempFolder& folder, const std::string& name)
{
    fs::copy_file(fixture_path("convert/" + name), folder.path() / name, fs::copy_options::overwrite_existing);
}

void open_conversion_log(const TempFolder& folder)
{
    project.log_file_name = folder.file("convert.flg");
    // The header goes in first, because the append mode used below adds after whatever the file
    // already holds.
    write_file(project.log_file_name, full_log_header);
    project.log_file_number = static_cast<std::int16_t>(file_free());
    file_open(project.log_file_number, project.log_file_name, OpenMode::append);
    shell.io_mode = io::logging;
}

std::string close_conversion_log()
{
    file_close(project.log_file_number);
    project.log_file_number = 0;
    return read_file(project.log_file_name);
}

std::vector<BnaObject> bna_objects(const std::string& text)
{
    const std::size_t end = text.find('\x1A');
    EXPECT_NE(end, std::string::npos) << "no end marks";
    // The end marks must number exactly ten, with nothing after them.
    EXPECT_EQ(text.substr(end), std::string(10, '\x1A'));
    std::istringstream in(text.substr(0, end));
    std::vector<BnaObject> objects;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line[0] == '"') {
            BnaObject o;
            // For "C3","ring road",-2 the first closing quote is at 3 and the last at 15, which
            // gives C3, ring road and -2. With one label both searches find the same place and
            // second stays empty.
            const std::size_t a = line.find("\",");
            o.label = line.substr(1, a - 1);
            const std::size_t last = line.rfind("\",");
            if (last != a)
                o.second = line.substr(a + 3, last - a - 3);
            o.count = std::stoi(line.substr(last + 2));
            objects.push_back(o);
        } else {
            const std::size_t comma = line.find(',');
            // Coordinates go to the object opened last, so a label line must come before the first
            // point.
            objects.back().points.emplace_back(std::stod(line.substr(0, comma)), std::stod(line.substr(comma + 1)));
        }
    }
    return objects;
}

std::vector<std::vector<std::pair<double, double>>> bna_rings(const BnaObject& polygon)
{
    std::vector<std::vector<std::pair<double, double>>> rings;
    const auto& p = polygon.points;
    if (p.empty())
        return rings;
    rings.emplace_back();
    // Take a rectangle with a lake, 11 points: points 0 to 4 close the first ring at S, 5 to 9
    // fill the second, and point 10, S again, is dropped. That leaves two rings of five.
    bool first_done = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (first_done && p[i] == p[0] && !rings.back().empty() && rings.back().front() != p[0]) {
            // The return to S after an island.
            rings.emplace_back();
            continue;
        }
        rings.back().push_back(p[i]);
        if (!first_done && i > 0 && p[i] == p[0]) {
            first_done = true;
            rings.emplace_back();
        }
    }
    // Each return to S opens a ring in advance, so the last one may have received no points.
    while (!rings.empty() && rings.back().empty())
        rings.pop_back();
    return rings;
}

bool have_program(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string run_command(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        out.append(buffer.data(), n);
    // The exit status is dropped, so a failing command shows only in its output.
    pclose(pipe);
    return out;
}

} // namespace qv::test
