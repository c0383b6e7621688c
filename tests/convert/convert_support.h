// What the tests of the foreign-format conversions share: copying fixtures
// into the workspace, a log opened as the menus open it, running a
// conversion from its menu item, the rings a BNA text holds, and the
// external oracle programs.
#pragma once

#include "support/test_env.h"

#include <string>
#include <vector>

namespace qv::test {

// A test of the conversions run from their menu items.
class ConversionTest : public ProgramTest {
protected:
    // Queues the pick list's choice of entry `column`.
    void pick(int column);
    // Queues the MIF dialog's answer: projection unknown, in meters.
    void queue_mif_metres();
    // The text of the last message box.
    std::string last_message() const;
};

// Copies tests/fixtures/convert/<name> into `folder`.
void copy_fixture(const TempFolder& folder, const std::string& name);
// Opens convert.flg in `folder` as the program's log, with a Full log header.
void open_conversion_log(const TempFolder& folder);
std::string close_conversion_log();

// One BNA object: its labels, its count and its points as written.
struct BnaObject {
    std::string label, second;
    int count = 0;
    std::vector<std::pair<double, double>> points;
};
// The objects of a BNA text (up to the end marks, which must follow).
std::vector<BnaObject> bna_objects(const std::string& text);
// A polygon's rings by the island convention: part 1 from S up to its
// return to S, then each ring followed by a return to S.
std::vector<std::vector<std::pair<double, double>>> bna_rings(const BnaObject& polygon);

// Whether an external program is there (found on PATH).
bool have_program(const std::string& name);
// Runs a shell command; its standard output.
std::string run_command(const std::string& command);

} // namespace qv::test
