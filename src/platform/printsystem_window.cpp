// The print system on Qt's print support: the printers the system lists, and
// a QPrinter at high resolution as the device of a document.
#include "platform/printsystem_window.h"

#include "platform/codepage.h"
#include "platform/printer.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

namespace qv {

namespace printsystem_detail {
namespace {

// Passes PrintDevice's calls on to one QPrinter. The orientation is kept in the printer's page
// layout alone, so what landscape() tells is what the layout holds.
class QtPrintDevice : public PrintDevice {
public:
    QtPrintDevice() : printer_(QPrinter::HighResolution) {}
    QPrinter& printer() { return printer_; }

    void set_landscape(bool landscape) override
    {
        printer_.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    bool landscape() const override { return printer_.pageLayout().orientation() == QPageLayout::Landscape; }
    double printable_width_mm() const override
    {
        // The paint rectangle is the page less its margins and follows the orientation, so width
        // and height change places when landscape is set.
        return printer_.pageLayout().paintRect(QPageLayout::Millimeter).width();
    }
    double printable_height_mm() const override
    {
        return printer_.pageLayout().paintRect(QPageLayout::Millimeter).height();
    }
    int resolution() const override { return printer_.resolution(); }
    void set_output_file(const std::string& path) override { printer_.setOutputFileName(to_qstring(path)); }
    QPaintDevice* paint_device() override { return &printer_; }
    bool new_page() override { return printer_.newPage(); }
    void abort() override { printer_.abort(); }

private:
    QPrinter printer_;
};

std::vector<std::string> system_printers()
{
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        names.push_back(from_qstring(name));
    return names;
}

std::string system_default_printer()
{
    // Empty when the system has no default printer, which default_printer_name answers with the
    // PDF printer.
    return from_qstring(QPrinterInfo::defaultPrinterName());
}

std::unique_ptr<PrintDevice> device_for(const std::string& name)
{
    auto device = std::make_unique<QtPrintDevice>();
    QPrinter& printer = device->printer();
    if (name == pdf_printer_name) {
        // Set outright because Qt derives the format from a file name only when it ends in .pdf,
        // and the document is written under a work file's name.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
    } else {
        printer.setPrinterName(to_qstring(name));
        // The null ends in the PrintDocument constructor, which raises the printer error with this
        // name.
        if (!printer.isValid())
            return nullptr;
    }
    return device;
}

} // namespace
} // namespace printsystem_detail

void print_system_connect()
{
    // print_system_fill copies the table, so the temporary may end with the call; the plain
    // function pointers in it stay valid for the whole run.
    print_system_fill({
        .printer_names = &printsystem_detail::system_printers,
        .default_printer_name = &printsystem_detail::system_default_printer,
        .device = &printsystem_detail::device_for,
    });
}

} // namespace qv
