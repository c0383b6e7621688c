// File > "Save Quorvan Window" and "Print Quorvan Window": the main window
// is the window captured.
#include "cosmetics/savewindow.h"
#include "shell/menutree.h"

namespace qv {
namespace imageoutput_detail {
namespace {

const bool imageoutput_connected[] = {
    connect_menu_command("FileSave",
                         [](int) {
                             cosmetics.capture_form = 0;
                             Quor_CaptureForm();
                         }),
    connect_menu_command("FilePrint",
                         [](int) {
                             cosmetics.capture_form = 0;
                             Quor_PrintForm();
                         }),
};

} // namespace
} // namespace imageoutput_detail
} // namespace qv
