/*
 * Opens the printer dialog through the ui driver and prints text lines on the printer it leaves
 * current. The two functions meet in shared state: printer_select() reports in shell.abort_flag, 0
 * to go on and -1 to stop, and leaves the orientation in printer_state(), where
 * text_document_print() reads it back for its document. So the dialog has to run first, and the
 * flag is checked before a document is made.
 */
#include "shell/printselect.h"

#include "platform/printer.h"
#include "platform/ui_driver.h"
#include "platform/run_error.h"
#include "shell/frame.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/trace.h"

namespace qv {

namespace printselect_detail {
namespace {

// "Quorvan PDF" writes into the workspace, never over an earlier print.
const bool namer =
    pdf_file_namer_hook().fill([] { return path_expand(numbered_filename_next("QVprt", ".pdf", ".pdf")); });

} // namespace
} // namespace printselect_detail

void printer_select()
{
    guarded("printer_select", [] {
        shell.abort_flag = 0;
        PrinterChoice choice{printer_names(), printer_device_name(), printer_state().print_landscape != 0};
        statusbar_change(18);
        const bool chosen = ui_driver().printer_select(choice);
        statusbar_change(prompt::idle);
        // printer_choose() runs only after OK. When it fails, the command stops as after Cancel,
        // with the stored orientation and printer name left as they were.
        if (!chosen || !printer_choose(choice.device_name)) {
            shell.abort_flag = -1;
            return;
        }
        printer_state().print_landscape = choice.landscape ? -1 : 0;
        shell.printer_device_name = choice.device_name;
    });
}

void text_document_print(const std::vector<std::string>& lines, const std::string& font_name, double points)
{
    printer_select();
    if (shell.abort_flag != 0)
        return;
    guarded(
        "text_document_print",
        [&] {
            pointer_busy(true);
            // Read before the try, so the error message has a printer to name when printing throws
            // before sent_to() is reached.
            std::string device = printer_device_name();
            try {
                PrintDocument document;
                document.set_landscape(printer_state().print_landscape != 0);
                print_text(document, lines, font_name, points);
                device = document.sent_to();
            } catch (const RunError& failure) {
                if (failure.number() != err::printer_error)
                    throw;
                pointer_busy(false);
                message_wait("Printer error: " + device, kind::retry);
                shell.abort_flag = 0;
                statusbar_change(12);
                return;
            }
            pointer_busy(false);
            message_wait("Text document was sent to printer: " + device, kind::ok);
            statusbar_change(12);
        },
        [] { pointer_busy(false); });
}

} // namespace qv
