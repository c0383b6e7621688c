// The menu front ends of the conversions: each records its command, checks
// what the project must hold for it and starts the file choice.
#include "convert/convert.h"

#include "convert/state.h"
#include "mapfiles/openfile.h"
#include "mapfiles/state.h"
#include "project/logwriter.h"
#include "shell/messages.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"

namespace qv {

namespace frontends_detail {
namespace {

// Records the caption; false (after the message) when `missing` is given.
bool recorded(const char* caption, const char* missing = nullptr)
{
    // The caption is recorded before `missing` is looked at, so a command that is then refused has
    // been recorded too.
    menubutton_dump(caption);
    if (!missing)
        return true;
    message_wait(missing, kind::at);
    return false;
}

void from_open_dialog(const char* name, const char* caption)
{
    // The order of the && matters: the caption is recorded first, conversion_check runs next, and
    // the file choice starts only when both let the command through.
    guarded(name, [&] {
        // Nobody picks an input for a conversion that cannot run.
        if (recorded(caption) && conversion_check())
            openfile_set();
    });
}

// For commands whose input is a file the project already holds. There is no file choice and no
// conversion_check here: the path is put into shell.input_dataset_name, and convert_set takes
// over. With a `missing` text the command ends after the message and the dataset name stays as it
// was.
void from_active_file(const char* name, const char* caption, const std::string& path, const char* missing = nullptr)
{
    guarded(name, [&] {
        if (!recorded(caption, missing))
            return;
        shell.input_dataset_name = path;
        convert_set();
    });
}

bool locations_active()
{
    // Both paths must hold more than blanks. Only the text is tested here, not whether the files
    // exist.
    return !trim_blanks(mapfiles.origin_file_path).empty() && !trim_blanks(mapfiles.destination_file_path).empty();
}

constexpr const char* no_subset = "An subset must be selected, before you can convert the selection to BNAformat";

} // namespace
} // namespace frontends_detail

void ConvArcvBNA_Go()
{
    frontends_detail::from_open_dialog("ConvArcvBNA_Go", "&Arcview (Shape) -> BNA");
}
void MainFileClea_Go()
{
    frontends_detail::from_open_dialog("MainFileClea_Go", "C&lean BNAfile");
}
void ConvDeg2Crd_Go()
{
    // The conversion in latlon.cpp is connected under this same caption, ampersand included, so a
    // change to the text here has to be made there as well.
    frontends_detail::from_open_dialog("ConvDeg2Crd_Go", "BNA Lat/Lon -> BNA &Planar");
}
void ConvBNA2Quor_Go()
{
    frontends_detail::from_open_dialog("ConvBNA2Quor_Go", "&BNA -> Quorvan");
}
void ConvBNA2MIF_Go()
{
    frontends_detail::from_open_dialog("ConvBNA2MIF_Go", "BNA -> Map&Info (MIF)");
}
void ConvBna2Moss_Go()
{
    frontends_detail::from_open_dialog("ConvBna2Moss_Go", "BNA -> Mos&s");
}
void ConvDB2Quor_Go()
{
    frontends_detail::from_open_dialog("ConvDB2Quor_Go", "&dBASE -> Quorvan Table");
}
void MainConvOrig_Go()
{
    frontends_detail::from_open_dialog("MainConvOrig_Go", "Quorvan Origins/Destinations -> &BNA");
}
void ConvMAPImif_Go()
{
    frontends_detail::from_open_dialog("ConvMAPImif_Go", "Map&Info (MIF) -> BNA");
}
void ConvMoss2BNA_Go()
{
    frontends_detail::from_open_dialog("ConvMoss2BNA_Go", "&Moss -> BNA");
}

void Conv0102db_Go()
{
    guarded("Conv0102db_Go", [] {
        // The second argument is worked out before recorded runs: null when both location files
        // are set, otherwise the message to show. A refused command therefore reaches neither
        // conversion_check nor openfile_set.
        if (frontends_detail::recorded(
                "Quorvan Distance Table -> &dBASE",
                frontends_detail::locations_active()
                    ? nullptr
                    : "In order to 'Convert Quorvan Tables to dBASE' you must activate an Origin "
                      "File AND a Destination File in your project") &&
            conversion_check())
            openfile_set();
    });
}

void Conv0102txt_Go()
{
    guarded("Conv0102txt_Go", [] {
        // Goes through the same steps as Conv0102db_Go; only the caption and the wording of the
        // message differ.
        if (frontends_detail::recorded("Quorvan Distance Table -> &text file",
                                       frontends_detail::locations_active()
                                           ? nullptr
                                           : "In order to 'Convert Quorvan Tables to text file you must activate an "
                                             "Origin File AND a Destination File in your project") &&
            conversion_check())
            openfile_set();
    });
}

void MainConvMap_Go()
{
    // A map path of blanks counts as no map file. In that case from_active_file gets the message
    // and stops before convert_set.
    const bool map = !trim_blanks(mapfiles.map_file_path).empty();
    frontends_detail::from_active_file(
        "MainConvMap_Go", "Quorvan &Mapfile -> BNA", mapfiles.map_file_path,
        map ? nullptr
            : "In order to convert a Quorvan Map File to BNA Format, you must first activate a Map File "
              "in your project");
}

void SeleConvMap_Go()
{
    frontends_detail::from_active_file("SeleConvMap_Go", "Convert &Map File selection to BNA", mapfiles.map_file_path);
}

void SeleConvOrig_Go()
{
    // The check mark of the origin entry in the selection menu is what tells that a subset is
    // active. Without it the no_subset message is shown and nothing is converted.
    const bool subset = mapfiles.selection_menu_checked[selection_menu::origin];
    frontends_detail::from_active_file("SeleConvOrig_Go", "Convert &Origin File selection to BNA",
                                       mapfiles.origin_file_path, subset ? nullptr : frontends_detail::no_subset);
}

void SeleConvDest_Go()
{
    // The same test as for origins, on the destination entry; the two check marks are independent
    // of each other.
    const bool subset = mapfiles.selection_menu_checked[selection_menu::destination];
    frontends_detail::from_active_file("SeleConvDest_Go", "Convert &Destination File selection to BNA",
                                       mapfiles.destination_file_path, subset ? nullptr : frontends_detail::no_subset);
}

void SeleConvFlow_Go()
{
    // Written out instead of using from_active_file, because quorparam_set has to run between the
    // setting of the paths and convert_set.
    guarded("SeleConvFlow_Go", [] {
        // The result can be ignored: without a `missing` text, recorded returns true.
        frontends_detail::recorded("Convert &Flow File selection to BNA");
        shell.input_dataset_name = mapfiles.flow_file_path;
        tables.field_source_file = mapfiles.flow_file_path;
        open_file_services().quorparam_set();
        // quorparam_set can end the command by way of abort_flag, so convert_set starts only while
        // the flag is still 0.
        if (shell.abort_flag == 0)
            convert_set();
    });
}

} // namespace qv
