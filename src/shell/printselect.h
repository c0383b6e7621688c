// The printer dialog as every print command opens it: the orientation is
// preset from print_landscape, OK makes the chosen printer current and keeps
// its orientation, Cancel sets abort_flag.
#pragma once

#include <string>
#include <vector>

namespace qv {

void printer_select();

// Prints a text document after the printer dialog, in the orientation
// chosen there: "Text document was sent to printer: " and the printer, or
// "Printer error: " and the printer when it fails; status prompt 12 either
// way. A cancelled dialog prints nothing and says nothing.
void text_document_print(const std::vector<std::string>& lines, const std::string& font_name, double points);

} // namespace qv
