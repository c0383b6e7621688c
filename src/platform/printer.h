// The printers: the system's (as the print system lists them) and
// "Quorvan PDF", which writes each document as the next QVprtNNN.pdf of the
// workspace. One printer is current; a document goes to it. Without a
// default printer of the system "Quorvan PDF" is current, so that a print
// always has somewhere to go. The print system itself (the printers the
// system lists, the device a document draws on) is on the widget side, which
// fills it at start-up (platform/printsystem_window.h), so that no core
// library needs the print system's widgets.
#pragma once

#include "platform/hook.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QPaintDevice;

namespace qv {

inline constexpr const char* pdf_printer_name = "Quorvan PDF";

struct PrinterState {
    std::string current;              // device name; empty: the default
    std::int16_t print_landscape = 0; // -1 when the last printer dialog chose landscape
};
PrinterState& printer_state();

// "Quorvan PDF" first, then the system's printers.
std::vector<std::string> printer_names();
// The system's default printer, else "Quorvan PDF".
std::string default_printer_name();
// The device name of the current printer.
std::string printer_device_name();
// Makes the printer of exactly this name current; false (and nothing
// changed) when there is none.
bool printer_choose(const std::string& device_name);

// The full path of the next PDF file; the shell fills it (the workspace's
// next free QVprtNNN.pdf).
using PdfFileNamer = std::function<std::string()>;
Hook<PdfFileNamer>& pdf_file_namer_hook();

// The device one document draws on: a printer of the system, or a PDF file.
class PrintDevice {
public:
    virtual ~PrintDevice() = default;
    virtual void set_landscape(bool landscape) = 0;
    virtual bool landscape() const = 0;
    // The printable area in millimetres.
    virtual double printable_width_mm() const = 0;
    virtual double printable_height_mm() const = 0;
    virtual int resolution() const = 0;
    // Where a PDF file is written.
    virtual void set_output_file(const std::string& path) = 0;
    virtual QPaintDevice* paint_device() = 0;
    virtual bool new_page() = 0;
    virtual void abort() = 0;
};

struct PrintSystem {
    std::vector<std::string> (*printer_names)(); // the system's printers
    std::string (*default_printer_name)();       // empty: the system has none
    // A device for the printer of this name (pdf_printer_name: an A4 PDF
    // file); null when the printer is not there.
    std::unique_ptr<PrintDevice> (*device)(const std::string& name);
};
// Fills the print system; a second call changes nothing. Without one, the
// system has no printers and a document cannot begin.
void print_system_fill(const PrintSystem& system);

// One document on the current printer. It begins with the first painting,
// so the orientation may be set until then; end() sends it to the printer.
// A document that is not ended is abandoned and leaves no file. Failures
// raise the printer error (482) with the device name.
class PrintDocument {
public:
    PrintDocument();
    ~PrintDocument();
    PrintDocument(const PrintDocument&) = delete;
    PrintDocument& operator=(const PrintDocument&) = delete;

    void set_landscape(bool landscape);
    bool landscape() const;
    // The printable area in HiMetric (0.01 mm) and the device's resolution.
    double printable_width_himetric() const;
    double printable_height_himetric() const;
    int resolution() const;
    // Begins the document when needed.
    QPainter& painter();
    void new_page();
    void end();
    const std::string& device_name() const { return device_; }
    // Where "Quorvan PDF" put the document (after end()).
    const std::string& output_file() const { return output_; }
    // The printer as a message that the document was sent names it: its
    // device name and, where it wrote a file, "File: " and the file's path on
    // a line of its own.
    std::string sent_to() const;

private:
    std::string device_;
    std::string output_;
    std::string temporary_;
    std::unique_ptr<PrintDevice> printer_;
    std::unique_ptr<QPainter> painter_;
};

// Prints the lines in the named font, page after page, and ends the
// document.
void print_text(PrintDocument& document, const std::vector<std::string>& lines, const std::string& font_name,
                double points);

} // namespace qv
