/*
 * Keeps the choice of the current printer and carries one document from its first painting to its
 * end, on a device made by the functions that print_system_fill stored. Until those are filled in,
 * the list holds the PDF printer alone and constructing a PrintDocument raises the printer error.
 * A document settles its device at construction; painter() starts the job on its first call, and
 * new_page() and end() go through it. PDF output grows in a work file that end() puts at its final
 * name, while a document destroyed earlier aborts the job and removes that file.
 */
#include "platform/printer.h"

#include "platform/codepage.h"
#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "platform/state_registry.h"

#include <QGuiApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace qv {

namespace printer_detail {
namespace {

PrinterState state;
// The initialiser is there for its side effect, the registration. A reset brings back the default
// printer and portrait; print_system is not part of it and stays filled.
const bool printer_registered = register_state_reset([] { state = PrinterState{}; });

PrintSystem print_system{};

std::vector<std::string> system_printers()
{
    return print_system.printer_names ? print_system.printer_names() : std::vector<std::string>{};
}

[[noreturn]] void printer_failed(const std::string& device)
{
    raise_error(err::printer_error, "Printer error: " + device);
}

} // namespace
} // namespace printer_detail

void print_system_fill(const PrintSystem& system)
{
    // The device function stands for the whole table: once it is set, later tables are ignored.
    if (!printer_detail::print_system.device)
        printer_detail::print_system = system;
}

PrinterState& printer_state()
{
    return printer_detail::state;
}

std::vector<std::string> printer_names()
{
    std::vector<std::string> names{pdf_printer_name};
    // A system printer that bears the PDF printer's name is left out, so that this name keeps
    // meaning the PDF file.
    for (std::string& name : printer_detail::system_printers())
        if (name != pdf_printer_name)
            names.push_back(std::move(name));
    return names;
}

std::string default_printer_name()
{
    const PrintSystem& system = printer_detail::print_system;
    const std::string name = system.default_printer_name ? system.default_printer_name() : std::string();
    return name.empty() ? std::string(pdf_printer_name) : name;
}

std::string printer_device_name()
{
    // While nothing is chosen, the default is asked for anew at each call.
    return printer_detail::state.current.empty() ? default_printer_name() : printer_detail::state.current;
}

bool printer_choose(const std::string& device_name)
{
    for (const std::string& name : printer_names()) {
        if (name == device_name) {
            printer_detail::state.current = name;
            return true;
        }
    }
    return false;
}

Hook<PdfFileNamer>& pdf_file_namer_hook()
{
    // Built at first use, so the hook is ready for a filler that runs during static
    // initialisation, whatever the order of the files.
    static Hook<PdfFileNamer> hook("pdf_file_namer");
    return hook;
}

// The name is taken once, so a later printer_choose does not move this document to another
// printer.
PrintDocument::PrintDocument() : device_(printer_device_name())
{
    // Printing draws text and pictures: it needs the application's GUI.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        printer_detail::printer_failed(device_);
    if (printer_detail::print_system.device)
        printer_ = printer_detail::print_system.device(device_);
    if (!printer_)
        printer_detail::printer_failed(device_);
    printer_->set_landscape(printer_detail::state.print_landscape != 0);
}

PrintDocument::~PrintDocument()
{
    // A painter still active means that end() did not complete. The job is aborted before the
    // painter ends, because ending it first would finish the document.
    if (painter_ && painter_->isActive()) {
        printer_->abort();
        painter_->end();
    }
    // end() empties temporary_ when it takes the work file over, so what is removed here is an
    // abandoned one. The error is dropped because a destructor must not throw.
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

void PrintDocument::set_landscape(bool landscape)
{
    // An orientation set after the beginning is ignored without an error.
    if (painter_)
        return;
    printer_->set_landscape(landscape);
}

bool PrintDocument::landscape() const
{
    return printer_->landscape();
}

double PrintDocument::printable_width_himetric() const
{
    // A millimetre is 100 HiMetric: 210 mm become 21000.
    return printer_->printable_width_mm() * 100.0;
}

double PrintDocument::printable_height_himetric() const
{
    return printer_->printable_height_mm() * 100.0;
}

int PrintDocument::resolution() const
{
    return printer_->resolution();
}

QPainter& PrintDocument::painter()
{
    if (painter_)
        return *painter_;
    if (device_ == pdf_printer_name) {
        if (!pdf_file_namer_hook())
            printer_detail::printer_failed(device_);
        output_ = pdf_file_namer_hook()();
        // Written beside its name in a work file made anew, and renamed
        // when whole: what stands at a name another could foresee (a link,
        // a FIFO, someone else's file) is never opened.
        const std::string work = work_file_beside(output_, ".tyd");
        const int fd = work_file_create(work);
        if (fd < 0)
            printer_detail::printer_failed(device_);
        ::close(fd);
        // The device writes by name, so the descriptor was needed for the creation alone. The name
        // is stored before the painter begins, so that the destructor removes the file if the
        // beginning fails.
        temporary_ = work;
        printer_->set_output_file(temporary_);
    }
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(printer_->paint_device())) {
        // A painter that is set marks the document as begun, so one that failed to begin must not
        // stay.
        painter_.reset();
        printer_detail::printer_failed(device_);
    }
    return *painter_;
}

void PrintDocument::new_page()
{
    // Begins the document if nothing has been painted, in which case page one stays blank and
    // painting goes on at page two.
    painter();
    if (!printer_->new_page())
        printer_detail::printer_failed(device_);
}

std::string PrintDocument::sent_to() const
{
    return output_.empty() ? device_ : device_ + "\r\nFile: " + output_;
}

void PrintDocument::end()
{
    // Begins a document that nothing was painted on, so that it can be ended like the others.
    painter();
    if (!painter_->end())
        printer_detail::printer_failed(device_);
    if (temporary_.empty())
        return;
    // From here the destructor no longer removes the work file. The clear() is needed because a
    // moved-from string may hold anything.
    const std::string work = std::move(temporary_);
    temporary_.clear();
    try {
        file_put_in_place(work, output_);
    } catch (const RunError&) {
        printer_detail::printer_failed(device_);
    }
}

void print_text(PrintDocument& document, const std::vector<std::string>& lines, const std::string& font_name,
                double points)
{
    QPainter& painter = document.painter();
    QFont font(to_qstring(font_name));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(points);
    painter.setFont(font);
    // Measured for the printer and not the screen, so that the metrics and page_height are in the
    // same units.
    const QFontMetricsF metrics(font, painter.device());
    const double page_height = painter.device()->height();
    double y = metrics.ascent();
    for (const std::string& line : lines) {
        // `y` is the baseline, so the descent must fit below it. With ascent 80, descent 20, line
        // spacing 110 and a page of 320, baselines fall at 80, 190 and 300; 300 + 20 still fits,
        // and the fourth line, at 410, starts a new page.
        if (y + metrics.descent() > page_height) {
            document.new_page();
            y = metrics.ascent();
        }
        painter.drawText(QPointF(0, y), to_qstring(line));
        y += metrics.lineSpacing();
    }
    document.end();
}

} // namespace qv
