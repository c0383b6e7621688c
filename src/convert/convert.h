// The file conversions' common road: the menu front ends, the front end that
// proposes the output file (convert_set), the dispatcher that runs the
// conversion of the current command inside its FILE CONVERSION log section
// (convert_effe), and the section's writer and reader.
//
// Interactive: <Menu>_Go -> openfile_set (input) -> convert_set (output)
//              -> convert_effe -> the conversion's executor.
// Replay:      convert_load -> convert_effe.
//
// Conversions are rows of one table in menu captions; an executor built in
// a later subsystem connects itself to its row, from its own file:
//
//   const bool mif_row = connect_conversion("BNA -> Map&Info (MIF)", &conv_BNA2MIF_effe);
//
// A row without an executor refuses the command with a message, so that no
// replay passes a conversion by as done.
#pragma once

#include <string>
#include <string_view>

namespace qv {

using ConversionExecutor = void (*)();

// A caption no row has, or a row connected twice, stops the program at start-up.
bool connect_conversion(std::string_view caption, ConversionExecutor effe);
// Whether the command (as current_command holds it) is a conversion this
// program can run.
bool conversion_available(const std::string& command);
// The same for current_command; when it is not, says so to the user and
// sets abort_flag.
bool conversion_check();

void convert_set();
void convert_effe();

// The executors of the foreign formats.
void conv_Shape2BNA_effe();
void conv_MIF2BNA_effe();
void conv_BNA2MIF_effe();
void conv_Moss2BNA_effe();
void conv_bna2moss_effe();
// Latitude/longitude to the plane, and the exports of the map, the
// locations and the flows as BNA files.
void conv_degr2coord_effe();
void convMap2BNAeffe();
void convOrig2BNAeffe(const char* kind); // "R" origins, "C" destinations
void convdbase2bnaeffe();
void convFlow2BNAeffe();
// Writes the common keys of the section (its begin line is written by the
// dispatcher's LogSection).
void convert_dump();
void convert_load();
void export_flows_load();

// The output proposal of the save dialog for the command: filter, name,
// default extension and folder.
struct OutputProposal {
    std::string title;
    std::string filter;
    std::string file_name;
    std::string default_ext;
    std::string init_dir;
    bool known = false; // false: the dialog keeps its other settings
};
OutputProposal output_proposal(const std::string& command, const std::string& input);
// Whether the conversion `command` writes a BNA: only such a conversion may
// write the project's import file anew, whatever another output is named.
bool conversion_writes_bna(const std::string& command);

// Numbers for foreign files, always with "." as decimal mark: the print
// form of a single, and a text with the regional separator replaced once.
std::string single2dottext(const float& value);
std::string text2dottext(std::string& text);

// Menu front ends of File > Convert Files and of the Subset menu.
void ConvArcvBNA_Go();
void MainFileClea_Go();
void ConvDeg2Crd_Go();
void ConvBNA2Quor_Go();
void ConvBNA2MIF_Go();
void ConvBna2Moss_Go();
void ConvDB2Quor_Go();
void MainConvMap_Go();
void MainConvOrig_Go();
void Conv0102txt_Go();
void Conv0102db_Go();
void ConvMAPImif_Go();
void ConvMoss2BNA_Go();
void SeleConvMap_Go();
void SeleConvOrig_Go();
void SeleConvDest_Go();
void SeleConvFlow_Go();

} // namespace qv
