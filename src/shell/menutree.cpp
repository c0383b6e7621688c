// The main menu tree and its dispatch.
#include "shell/menutree.h"

#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/recordsink.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "platform/state_registry.h"

#include <cctype>
#include <map>
#include <set>

namespace qv {

namespace menutree_detail {
namespace {

using namespace menu_flag;
using Handler = MenuHandler;

// Display order. Captions are command identifiers: the log and the
// executors compare them, blanks included.
constexpr MenuItemRecord tree_rows[] = {
    {"MainFile", -1, -1, "&File", "", submenu, Handler::resets},
    {"MainProjNew", -1, 0, "&New Project", "Ctrl+N", plain, Handler::resets},
    {"MainProjOpen", -1, 0, "&Open Project", "Ctrl+O", plain, Handler::resets},
    {"MainProjEdit", -1, 0, "&Edit Project", "Ctrl+E", plain, Handler::resets},
    {"Filesep0", -1, 0, "-", "", separator, Handler::none},
    {"MainFileInfo", -1, 0, "View &File", "", plain, Handler::records},
    {"FileSep1", -1, 0, "-", "", separator, Handler::none},
    {"MainCosmo", -1, 0, "Edit S&ymbology Settings", "", submenu, Handler::records},
    {"CosmCust", 0, 7, "&Customize Point Symbology", "", plain, Handler::records},
    {"CosmCust", 1, 7, "Customize &Line Symbology", "", plain, Handler::records},
    {"CosmCust", 2, 7, "Customize &Flow Symbology", "", plain, Handler::records},
    {"CosmCust", 3, 7, "Customize &Area Symbology", "", plain, Handler::records},
    {"MainSymbRese", 0, 7, "&Reset Point Symbology", "", plain, Handler::command},
    {"MainSymbRese", 1, 7, "Reset L&ine Symbology", "", plain, Handler::command},
    {"MainSymbRese", 2, 7, "Reset Flo&w Symbology", "", plain, Handler::command},
    {"MainSymbRese", 3, 7, "Reset A&rea Symbology", "", plain, Handler::command},
    {"FileSaveSymb", -1, 0, "&Save All Symbology Settings to File", "", plain, Handler::command},
    {"FileReseSymb", -1, 0, "&Reset All Symbology Settings to Default", "", plain, Handler::command},
    {"FileSep4", -1, 0, "-", "", separator, Handler::none},
    {"FileSave", -1, 0, "Save Quorvan &Window", "", plain, Handler::records},
    {"FilePrint", -1, 0, "&Print Quorvan Window", "", plain, Handler::records},
    {"FileSep5", -1, 0, "-", "", separator, Handler::none},
    {"MainDispBitm", -1, 0, "Register &Bitmap", "", plain, Handler::command},
    {"MainTabl", -1, 0, "&Table Manager", "", submenu, Handler::none},
    {"MainTablView", -1, 23, "&View Table", "", plain, Handler::command},
    {"MainTablStat", -1, 23, "&Field Statistics", "", plain, Handler::command},
    {"MainTablCalc", -1, 23, "&Calculate Field", "", plain, Handler::command},
    {"MainTablJoin", -1, 23, "Copy Fields &Across Tables", "", plain, Handler::command},
    {"MainTablDele", -1, 23, "&Delete Fields", "", plain, Handler::command},
    {"MainConv", -1, 0, "&Convert Files", "", submenu, Handler::records},
    {"FileConvArcv", -1, 29, "&ArcView ->", "", submenu, Handler::none},
    {"ConvArcvBna", -1, 30, "&Arcview (Shape) -> BNA", "", plain, Handler::command},
    {"FileConvBNA", -1, 29, "&BNA ->", "", submenu, Handler::none},
    {"MainFileClea", -1, 32, "C&lean BNAfile", "", plain, Handler::command},
    {"ConvDeg2Crd", -1, 32, "BNA Lat/Lon -> BNA &Planar", "", plain, Handler::command},
    {"ConvBNA2Quor", -1, 32, "&BNA -> Quorvan", "", plain, Handler::command},
    {"ConvBNA2MIF", -1, 32, "BNA -> Map&Info (MIF)", "", plain, Handler::command},
    {"ConvBna2Moss", -1, 32, "BNA -> Mos&s", "", plain, Handler::command},
    {"FileConvDbas", -1, 29, "&dBASE III ->", "", submenu, Handler::none},
    {"ConvDB2Quor", -1, 38, "&dBASE -> Quorvan Table", "", plain, Handler::command},
    {"FileConvQuor", -1, 29, "&Quorvan ->", "", submenu, Handler::none},
    {"MainConvMap", -1, 40, "Quorvan &Mapfile -> BNA", "", plain, Handler::command},
    {"MainConvOrig", -1, 40, "Quorvan Origins/Destinations -> &BNA", "", plain, Handler::command},
    {"conv0102txt", -1, 40, "Quorvan Distance Table -> &text file", "", plain, Handler::command},
    {"Conv0102DB", -1, 40, "Quorvan Distance Table -> &dBASE", "", plain, Handler::command},
    {"FileConvMapi", -1, 29, "Map&Info ->", "", submenu, Handler::none},
    {"ConvMapimif", -1, 45, "Map&Info (MIF) -> BNA", "", plain, Handler::command},
    {"FileConcMoss", -1, 29, "&Moss ->", "", submenu, Handler::none},
    {"ConvMoss2BNA", -1, 47, "&Moss -> BNA", "", plain, Handler::command},
    {"FileSepMRU", -1, 0, "-", "", separator | hidden, Handler::none},
    {"MainProjOld", 1, 0, "1. Project", "", hidden, Handler::resets},
    {"MainProjOld", 2, 0, "2. Project", "", hidden, Handler::resets},
    {"MainProjOld", 3, 0, "3. Project", "", hidden, Handler::resets},
    {"MainProjOld", 4, 0, "4. Project", "", hidden, Handler::resets},
    {"FileSep7", -1, 0, "-", "", separator, Handler::none},
    {"FileExit", -1, 0, "E&xit", "Ctrl+F4", plain, Handler::records},
    {"MainDispSele", 0, -1, "&Subset", "", plain, Handler::resets},
    {"MainDispSele", 1, -1, "&Subset", "", submenu | hidden, Handler::resets},
    {"MainSubsHow", -1, 57, "&How subsetting works", "", plain, Handler::records},
    {"MainSeleMap", -1, 57, "Select objects &Map File", "", plain, Handler::records},
    {"MainSeleOrig", -1, 57, "Select objects &Origin File", "", plain, Handler::records},
    {"MainSeleDest", -1, 57, "Select objects &Destination File", "", plain, Handler::records},
    {"MainSeleFlow", -1, 57, "Select objects &Flow File", "", plain, Handler::records},
    {"dispsubssep0", -1, 57, "-", "", separator, Handler::none},
    {"MainSubsView", -1, 57, "Set &View to Selected objects", "", disabled, Handler::records},
    {"dispsubssep2", -1, 57, "-", "", separator, Handler::none},
    {"SeleConvMap", -1, 57, "Convert &Map File selection to BNA", "", plain, Handler::command},
    {"SeleConvOrig", -1, 57, "Convert &Origin File selection to BNA", "", plain, Handler::records},
    {"SeleConvDest", -1, 57, "Convert &Destination File selection to BNA", "", plain, Handler::command},
    {"SeleConvFlow", -1, 57, "Convert &Flow File selection to BNA", "", plain, Handler::command},
    {"dispsubssep1", -1, 57, "-", "", separator, Handler::none},
    {"SeleUnseMap", -1, 57, "Undo &Map File selection", "", plain, Handler::records},
    {"SeleUnseOrig", -1, 57, "Undo &Origin File selection", "", plain, Handler::records},
    {"SeleUnseDest", -1, 57, "Undo &Destination File selection", "", plain, Handler::records},
    {"SeleUnseFlow", -1, 57, "Undo &Flow File selection", "", plain, Handler::records},
    {"SeleUnseAll", -1, 57, "Undo &All Selections", "", plain, Handler::records},
    {"Maindisp", 0, -1, "&Maps", "", plain, Handler::resets},
    {"Maindisp", 1, -1, "&Maps", "", submenu | hidden, Handler::resets},
    {"MainDispOutl", -1, 77, "Display &Outlines && Locations", "", plain, Handler::records},
    {"MainDispAdva", -1, 77, "&Advanced Display", "", submenu, Handler::none},
    {"MainDispSep0", -1, 79, "-", "", separator | hidden, Handler::none},
    {"MainDispBNA", -1, 79, "Draw &Import File", "", plain, Handler::records},
    {"DispDrawSep0", -1, 79, "-", "", separator, Handler::none},
    {"maindispmap", 0, 79, "Draw &Map File", "", plain, Handler::records},
    {"maindispmap", 1, 79, "Draw &Map File", "", submenu | hidden, Handler::records},
    {"DrawMapsLine", -1, 84, "Draw &Edges/Lines", "", submenu, Handler::none},
    {"MapsLineDisc", -1, 85, "&Discrete Drawing", "", plain, Handler::records},
    {"MapsLineGrad", -1, 85, "&Gradient Drawing", "", plain, Handler::records},
    {"MapsLineUnif", -1, 85, "&Uniform Drawing", "", plain, Handler::records},
    {"DrawMapsHull", -1, 84, "Draw &Hull", "", submenu, Handler::records},
    {"DrawHullTopo", -1, 89, "Draw &Topological Hull", "", plain, Handler::records},
    {"DrawHullAttr", -1, 89, "Draw &Attribute based Hull", "", plain, Handler::records},
    {"DispShad", 0, 79, "S&hade Map File", "", plain, Handler::command},
    {"DispShad", 1, 79, "S&hade Map File", "", submenu | hidden, Handler::none},
    {"MainDispDisc", -1, 93, "&Discrete Shading", "", plain, Handler::records},
    {"MainDispInte", -1, 93, "&Interval Shading", "", plain, Handler::records},
    {"MainDispGrad", -1, 93, "&Gradient Shading", "", plain, Handler::records},
    {"MainDispShad", -1, 93, "&Uniform Shading", "", plain, Handler::records},
    {"MapsAdvaShow", -1, 79, "Show &Topology", "", plain, Handler::records},
    {"DispLabeMap", -1, 79, "Show &Labels from Map File", "", plain, Handler::records},
    {"DrawDispSep1", -1, 79, "-", "", separator, Handler::none},
    {"MainDispOrig", -1, 79, "Draw &Origin File", "", plain, Handler::records},
    {"DispBarsOrig", -1, 79, "Show &Symbols from Origin File", "", plain, Handler::records},
    {"DispLabeOrig", -1, 79, "Show Lab&els from Origin File", "", plain, Handler::records},
    {"DrawFlowOrig", -1, 79, "Draw &Allocation Lines  from Origin File", "", plain, Handler::records},
    {"DrawDispSep2", -1, 79, "-", "", separator, Handler::none},
    {"MainDispDest", -1, 79, "Draw &Destination File", "", plain, Handler::records},
    {"DispBarsDest", -1, 79, "Show S&ymbols from Destination File", "", plain, Handler::records},
    {"DispLabeDest", -1, 79, "Show Labels from Des&tination File", "", plain, Handler::records},
    {"DrawFlowDest", -1, 79, "Draw Allo&cation Lines from Destination File", "", plain, Handler::records},
    {"DrawDispSep3", -1, 79, "-", "", separator, Handler::none},
    {"DrawFlowFlow", -1, 79, "Draw Desire Lines from &Flow File", "", plain, Handler::records},
    {"DispLabeFlow", -1, 79, "Show Labels from Flo&w File", "", plain, Handler::records},
    {"DispBarsIntr", -1, 79, "Show I&ntrazonal interaction as Symbols", "", plain, Handler::records},
    {"DispLabeIntr", -1, 79, "Show Intra&zonal interaction as Labels", "", plain, Handler::records},
    {"MainMapmSep1", -1, 77, "-", "", separator, Handler::none},
    {"MainOptiMapC", -1, 77, "&Map Cosmetics", "", submenu, Handler::records},
    {"MainOptiBord", -1, 116, "Scalebar with &Border", "", plain, Handler::records},
    {"MainOptiScal", -1, 116, "Scalebar &without Border", "", plain, Handler::records},
    {"MapcScalChan", -1, 116, "&Edit Scalebar Text", "", plain, Handler::records},
    {"MapcScalOff", -1, 116, "Remo&ve Scalebar", "", plain, Handler::records},
    {"devidersb", -1, 116, "-", "", separator, Handler::none},
    {"OptiMapCNort", -1, 116, "&North Arrow", "", plain, Handler::records},
    {"OptiMapCTitl", -1, 116, "Map &Title", "", plain, Handler::records},
    {"devidercosm", -1, 116, "-", "", separator, Handler::none},
    {"DispCosmRemo", -1, 116, "Remove &All Cosmetics", "", plain, Handler::records},
    {"divider1", -1, 77, "-", "", separator, Handler::none},
    {"DispZoomEras", -1, 77, "&Zoom In and Erase", "", plain, Handler::records},
    {"DispZoomRepa", -1, 77, "Zoom In and &Repaint", "", hidden, Handler::records},
    {"DispZoomOut", -1, 77, "Zoom &Out (+100%)", "", plain, Handler::records},
    {"MainDispUndo", -1, 77, "&Undo Zoom", "", plain, Handler::records},
    {"divider2", -1, 77, "-", "", separator, Handler::none},
    {"MainDispRemo", -1, 77, "&Remove Top Legend entry", "", plain, Handler::records},
    {"MainDispEras", -1, 77, "&Erase Screen", "", plain, Handler::records},
    {"MainCrea", -1, -1, "&Create", "", submenu, Handler::resets},
    {"MainCreaGene", -1, 134, "&Generalize Edges/Lines", "", plain, Handler::command},
    {"MainCreaDiss", -1, 134, "&Dissolve", "", submenu, Handler::none},
    {"CreaDissBoun", -1, 136, "&Boundaries", "", plain, Handler::command},
    {"CreaDissPseu", -1, 136, "&Pseudo Nodes", "", plain, Handler::command},
    {"MainCreaTess", -1, 134, "&Tessellations", "", submenu, Handler::records},
    {"CreaTessRegu", -1, 139, "&Regular Tessellation", "", plain, Handler::command},
    {"CreaTessVoro", -1, 139, "&Voronoi (Thiessen) Polygons", "", submenu, Handler::records},
    {"TessVoroMap", -1, 141, "Voronoi &Map file (nodes)", "", plain, Handler::command},
    {"TessVoroOrig", -1, 141, "Voronoi &Origins", "", plain, Handler::command},
    {"TessVoroDest", -1, 141, "Voronoi &Destinations", "", plain, Handler::command},
    {"MainCreaCent", -1, 134, "&Centroid Connecting Network", "", submenu, Handler::records},
    {"CreaCentRepl", -1, 145, "&Replace Map Label Locations", "", submenu, Handler::records},
    {"CentReplOrig", -1, 146, "Replace with &Origin locations", "", plain, Handler::command},
    {"CentReplDest", -1, 146, "Replace with &Destination locations", "", plain, Handler::command},
    {"CreaCentCons", -1, 145, "&Construct Delauney Network (TIN)", "", plain, Handler::command},
    {"MainCreaFeed", -1, 134, "&Add Feedlinks", "", plain, Handler::command},
    {"MainCreaPubl", -1, 134, "&Public Transport Network", "", submenu, Handler::none},
    {"CreaPublStop", 0, 151, "Create &Station/Stop File", "", plain, Handler::records},
    {"CreaPublStop", 1, 151, "Create &Station/Stop File", "", submenu, Handler::none},
    {"PublStop", 0, 153, "Unmatched", "", plain, Handler::command},
    {"PublStop", 1, 153, "Matched with Origin Locations", "", plain, Handler::command},
    {"PublStop", 2, 153, "Matched with Destination Locations", "", plain, Handler::command},
    {"CreaPublNetw", 0, 151, "Create &Public Transport Import File", "", plain, Handler::records},
    {"CreaPublNetw", 1, 151, "Create &Public Transport Import File", "", submenu, Handler::none},
    {"PublNetw", 0, 158, "Unmatched", "", plain, Handler::command},
    {"PublNetw", 1, 158, "Matched with Origin Locations", "", plain, Handler::command},
    {"PublNetw", 2, 158, "Matched with Destination Locations", "", plain, Handler::command},
    {"MainCreaTabl", -1, 134, "&Distance Matrices", "", submenu, Handler::records},
    {"CreaTabl", 0, 162, "&Airline Distance", "", plain, Handler::command},
    {"CreaTabl", 1, 162, "&Network Distance", "", plain, Handler::command},
    {"CreaTabl", 2, 162, "Overwrite &Intrazonal Distance", "", plain, Handler::command},
    {"CreaTabl", 3, 162, "&Raise Minimum Distance", "", plain, Handler::command},
    {"MainCreaSpan", -1, 134, "Minimum Spanning &Tree", "", plain, Handler::command},
    {"MainCreaFoot", -1, 134, "&Spatial Footprints", "", submenu, Handler::none},
    {"CreaFoot", 0, 168, "&Centers Minimum Bounding Rectangle from Map File", "", plain, Handler::command},
    {"CreaFoot", 1, 168, "&Boundaries Minimum Bounding Rectangle from Map File", "", plain, Handler::command},
    {"CreaFoot", 2, 168, "Centers && Radius Minimum Bounding Circle from &Map File", "", plain, Handler::command},
    {"CreaFoot", 3, 168, "Centers && Radius Minimum Bounding Circle from &Origin File", "", plain, Handler::command},
    {"CreaFoot", 4, 168, "Centers && Radius Minimum Bounding Circle from &Destination File", "", plain,
     Handler::command},
    {"CreaFoot", 5, 168, "Boundary Hull around &Map File", "", plain, Handler::command},
    {"CreaFoot", 6, 168, "Boundary &Hull around Origin File", "", plain, Handler::command},
    {"CreaFoot", 7, 168, "Boundary &Hull around Destination File", "", plain, Handler::command},
    {"MainCreaWeig", -1, 134, "&Point in Polygon Analysis", "", submenu, Handler::records},
    {"CreaPIP", 0, 177, "Centers && Radius Largest &Inscribed Circle", "", plain, Handler::command},
    {"CreaPIP", 1, 177, "Weighed Gravity Points from &Origin Locations", "", plain, Handler::command},
    {"CreaPIP", 2, 177, "Weighed Gravity Points from &Destination Locations", "", plain, Handler::command},
    {"CreaPIP", 3, 177, "&Longest Distance to Boundary from Gravity Points", "", plain, Handler::command},
    {"CreaPIP", 4, 177, "Longest Distance to Boundary from &MBR Center Points", "", plain, Handler::command},
    {"CreaPIP", 5, 177, "Add Polygon Label to O&rigin Locations ", "", hidden, Handler::command},
    {"CreaPIP", 6, 177, "Add Polygon Label to D&estination Locations", "", hidden, Handler::command},
    {"MainCreaAdd", -1, 134, "Compute New &Variable", "", submenu, Handler::records},
    {"CreaAddMap", -1, 185, "New Variable &Map File", "", plain, Handler::command},
    {"CreaAddOrig", -1, 185, "New Variable &Origin File", "", plain, Handler::command},
    {"CreaAddDest", -1, 185, "New Variable &Destination File", "", plain, Handler::command},
    {"MainCreaFlow", -1, 134, "&Flow Data Preparations", "", submenu, Handler::records},
    {"CreaFlowAggr", -1, 189, "&Aggregate Flow File", "", plain, Handler::command},
    {"CreaFlowComb", -1, 189, "&Combine Flow File and Flow Table", "", plain, Handler::command},
    {"CreaFlowSum", -1, 189, "&Sum Selected Row/Column Totals", "", plain, Handler::command},
    {"MainGraph", -1, -1, "&Graphs", "", submenu, Handler::resets},
    {"MainGraphs", 0, 193, "&Frequency Distribution Flowsizes", "", plain, Handler::command},
    {"MainGraphs", 1, 193, "&Catchment Profile (Overall)", "", plain, Handler::command},
    {"MainGraphs", 2, 193, "&Location Profiles (Individual)", "", plain, Handler::command},
    {"MainGraphs", 3, 193, "&Actual Trip Length Distribution ", "", plain, Handler::command},
    {"MainGraphs", 4, 193, "&Predicted Trip Length Distribution", "", plain, Handler::command},
    {"MainGraphs", 5, 193, "Predicted &vs Actual Trip Distribution", "", plain, Handler::command},
    {"MainAnal", -1, -1, "&Analysis", "", submenu, Handler::resets},
    {"MainAnalIntr", -1, 200, "&Spatial Aggregation", "", submenu, Handler::records},
    {"AnalAggrMini", -1, 201, "&Minimum Sum Method", "", plain, Handler::command},
    {"AnalIntrCont", -1, 201, "&Continuous Zirodezi Analysis", "", plain, Handler::command},
    {"AnalSpatProc", -1, 201, "&Proces Zirodezi Fusion Report", "", plain, Handler::command},
    {"MainAnalTrip", -1, 200, "Trip &End Ranking", "", plain, Handler::command},
    {"MainAnalTran", -1, 200, "&Transport Network Analysis", "", plain, Handler::command},
    {"MainAnalFlow", -1, 200, "&Flow Assignment to Network", "", plain, Handler::command},
    {"AnalAcceCatc", -1, 200, "Catchment &Area Analysis", "", submenu, Handler::records},
    {"AcceCatcRegu", -1, 208, "&Regular Catchment Areas", "", plain, Handler::command},
    {"AcceCatcHitc", -1, 208, "Catchment Areas with Linear &Optimization", "", plain, Handler::command},
    {"AnalCatcAlte", -1, 208, "&Alternate Catchment Locations", "", submenu, Handler::none},
    {"AcceCatcBest", -1, 211, "&Lowest Mean Trip Cost Alternate ", "", plain, Handler::command},
    {"AcceCatcWors", -1, 211, "&Lowest Worst Case Cost Alternate ", "", plain, Handler::command},
    {"AcceCatcPare", -1, 208, "&Pareto Cover Set", "", plain, Handler::command},
    {"AcceDomiPare", -1, 208, "Pareto Dominance Set", "", plain, Handler::command},
    {"AcceCatcSeco", -1, 208, "&Second Best Analysis", "", submenu, Handler::none},
    {"CatcSecoDist", -1, 216, "Second Best Catchment &Distance", "", plain, Handler::command},
    {"CatcSecoStat", -1, 216, "Second Best Catchment &Statistics", "", plain, Handler::command},
    {"MainAnalAcce", -1, 200, "&Regular Accessibility Measures", "", submenu, Handler::records},
    {"AcceProxRegu", -1, 219, "&Regular Proximity Count", "", plain, Handler::command},
    {"AnalAcceThre", -1, 219, "&Threshold Distance", "", submenu, Handler::records},
    {"AcceThreRegu", -1, 221, "&Regular Threshold Distance", "", plain, Handler::command},
    {"AcceThreAver", -1, 221, "&Average Threshold Distance", "", plain, Handler::command},
    {"AnalAcceCoef", -1, 219, "Proximity &Coefficients", "", plain, Handler::command},
    {"AnalAccePote", -1, 219, "&Potential Scores", "", submenu, Handler::none},
    {"AccePoteOrig", -1, 225, "&Origin Constrained Potential Model", "", plain, Handler::command},
    {"AccePoteDest", -1, 225, "&Destination Constrained Potential Model", "", plain, Handler::command},
    {"AnalAcceMode", -1, 219, "&Multi Modal", "", plain, Handler::command},
    {"MainAnalAcceComp", -1, 200, "Accessibility Measures in &Competition", "", submenu, Handler::none},
    {"AcceProxComp", -1, 229, "&Proximity Count in Competition", "", plain, Handler::command},
    {"AcceProxCoefComp", -1, 229, "Pro&ximity Coefficient in Competition", "", plain, Handler::command},
    {"AcceAverageComp", -1, 229, "&Average Distance in Competition", "", plain, Handler::command},
    {"AcceWorstCaseComp", -1, 229, "&Worst Case Distance in Competition", "", plain, Handler::command},
    {"AcceThreComp", -1, 229, "&Threshold Distance in Competition", "", plain, Handler::command},
    {"AnalAcceGrav", -1, 229, "&Gravity Surface", "", plain, Handler::command},
    {"AnalGravRang", -1, 200, "&Range Exploration Mean Trip Length", "", submenu, Handler::none},
    {"GravRangUnco", -1, 236, "Exploration &Unconstrained Model", "", plain, Handler::command},
    {"GravRangOrig", -1, 236, "Exploration &Origin Constrained Model", "", plain, Handler::command},
    {"GravRangDest", -1, 236, "Exploration &Destination Constrained Model", "", plain, Handler::command},
    {"GravRangDoub", -1, 236, "Exploration Dou&bly Constrained Model", "", plain, Handler::command},
    {"MainModel", -1, -1, "&Models", "", submenu, Handler::resets},
    {"AnalGravGrav", -1, 241, "&Gravity Models", "", submenu, Handler::none},
    {"GravGravUnco", -1, 242, "&Unconstrained Gravity Model", "", plain, Handler::command},
    {"GravGravOrig", -1, 242, "&Origin Constrained Gravity Model", "", plain, Handler::command},
    {"GravGravDest", -1, 242, "&Destination Constrained Gravity Model", "", plain, Handler::command},
    {"GravGravDoub", -1, 242, "Dou&bly Constrained Gravity Model", "", plain, Handler::command},
    {"GravGravDoubSep0", -1, 242, "-", "", separator, Handler::none},
    {"MainModelGravity", -1, 242, "Integrated &Gravity Model (Garin-Lowry)", "", plain, Handler::records},
    {"MainModelService", -1, 241, "&Service Location Models", "", submenu, Handler::none},
    {"MainModelServ", 0, 249, "&Coverage Models", "", plain, Handler::records},
    {"MainModelServ", 1, 249, "&Expansion Models", "", plain, Handler::records},
    {"MainModelServ", 2, 249, "Co&mbined (Expansion and Relocation) Models", "", plain, Handler::records},
    {"MainModelServ", 3, 249, "&Relocation Models", "", plain, Handler::records},
    {"MainModelServ", 4, 249, "Re&duction Models", "", plain, Handler::records},
    {"MainOpti", -1, -1, "&Options", "", submenu, Handler::resets},
    {"MainOptionResize", -1, 255, "&Resize Main Window", "", hidden, Handler::command},
    {"MainOptiIO", -1, 255, "&Mode of Operation", "", submenu, Handler::records},
    {"MainOptiIOmode", 0, 257, "&Interactive", "", checked, Handler::command},
    {"MainOptiIOmode", 1, 257, "Interactive &without Message Stops", "", plain, Handler::command},
    {"MainOptiIOmode", 2, 257, "I&ncremental Log", "", plain, Handler::command},
    {"MainOptiIOmode", 3, 257, "&Full Log", "", plain, Handler::command},
    {"MainOptiIOmode", 4, 257, "-", "", separator, Handler::none},
    {"MainOptiIOmode", 5, 257, "&Add Break to Log", "Ctrl+B", plain, Handler::command},
    {"MainOptiIOmode", 6, 257, "-", "", separator, Handler::none},
    {"MainOptiIOmode", 7, 257, "Run Log in &Batchmode", "Ctrl+R", plain, Handler::command},
    {"MainOptiIOmode", 8, 257, "&Update Log(s)", "Ctrl+U", plain, Handler::command},
    {"MainOptiWind", -1, 255, "&Scale Windows to 800x600 Proportions", "", plain, Handler::command},
    {"MainHelp", -1, -1, "&Help", "", submenu, Handler::resets},
    {"mainhel", 0, 268, "&Help Topics...", "", hidden, Handler::command},
    {"mainhel", 1, 268, "-", "", separator, Handler::none},
    {"mainhel", 2, 268, "&Technical Support...", "", plain, Handler::command},
    {"mainhel", 3, 268, "&Quorvan Online...", "", plain, Handler::command},
    {"mainhel", 4, 268, "-", "", separator, Handler::none},
    {"mainhel", 5, 268, "&About Quorvan...", "", plain, Handler::command},
};

// Builds the run-time state of the menu from the table, one entry per row in the same order. That
// shared order is the rule the rest of the code leans on: one position number indexes both
// tree_rows and the live state.
std::vector<MenuItemState> design_state()
{
    std::vector<MenuItemState> items;
    items.reserve(std::size(tree_rows));
    // The table flags name the exceptions, so hidden and disabled are inverted here while checked
    // is taken as it is. "DispZoomRepa" thus starts invisible but enabled, "MainSubsView" starts
    // visible but disabled, and "MainOptiIOmode" 0 starts with its check mark.
    for (const MenuItemRecord& row : tree_rows)
        items.push_back({row.caption, !(row.flags & hidden), !(row.flags & disabled), (row.flags & checked) != 0});
    return items;
}

// Built from the table on first use, so it is ready even when another static initialiser asks for
// it. Callers change captions and flags in place; entries must not be added, removed or reordered,
// since positions in the tree index this vector.
std::vector<MenuItemState>& live_state()
{
    static std::vector<MenuItemState> items = design_state();
    return items;
}

// Registers at program start a reset that replaces the whole vector with a fresh copy of the
// design. References handed out earlier by menu_item point into the old storage, so they must not
// be kept across a reset. The connected commands are not touched by it.
const bool registered = register_state_reset([] { live_state() = design_state(); });

// Commands are keyed by item name alone: rows that share a name and differ in index share one
// command, which receives the index when it runs. The transparent comparison std::less<> lets
// find() take a string_view without building a string.
std::map<std::string, MenuCommand, std::less<>>& commands()
{
    static std::map<std::string, MenuCommand, std::less<>> connected;
    return connected;
}

// An exact comparison, upper and lower case included, that ignores the index. It reads only the
// constant table, so it also works while statics are still being initialised, when commands may
// already be getting connected.
bool name_known(std::string_view name)
{
    for (const MenuItemRecord& row : tree_rows)
        if (name == row.name)
            return true;
    return false;
}

// Records as the item's handler says.
void record(const MenuItemRecord& row, const MenuItemState& state)
{
    // An item marked resets goes through both tests: the trail is reset first and the item's own
    // caption is recorded after it. In the reverse order the reset would come after the caption it
    // should precede.
    if (row.handler == Handler::resets)
        record_sink().menu_trail_reset();
    // The caption comes from the live state, not from the table, so a caption changed at run time
    // is recorded as it stands now. Items marked command or none record nothing here.
    if (row.handler == Handler::resets || row.handler == Handler::records)
        record_sink().menu_button(state.caption);
}

} // namespace
} // namespace menutree_detail

// The view covers a constant table with static storage, so it stays valid for the whole run. An
// index into it is the position that menu_click, menu_open and the parent fields of the rows use.
std::span<const MenuItemRecord> menu_tree()
{
    return menutree_detail::tree_rows;
}

// Gives write access to the live entries, in the order of menu_tree(). Changes take effect at the
// next call that reads the state, such as menu_display_captions, which keeps no copy between
// calls.
std::vector<MenuItemState>& menu_state()
{
    return menutree_detail::live_state();
}

// Turns a name and index into the row's position. For example, "CreaPIP" with index 5 gives 183:
// its submenu row stands at 177, the child with index 0 at 178, and the others follow in order.
// Rows that do not belong to a numbered group carry index -1 and are found under that.
int menu_position(std::string_view name, int index)
{
    // Asked for thousands of times in a model run, whose every selection sets
    // the menus: the items by name and index, looked up in the tree once.
    static const auto positions = [] {
        // The keys are views of the names in the constant table, so no text is copied and the keys
        // outlive the map.
        std::map<std::pair<std::string_view, int>, int> by_name;
        for (std::size_t i = 0; i < std::size(menutree_detail::tree_rows); ++i)
            by_name.emplace(
                std::pair{std::string_view(menutree_detail::tree_rows[i].name), menutree_detail::tree_rows[i].index},
                static_cast<int>(i)); // the first of a name and index, as a look down the tree finds
        return by_name;
    }();
    // The key for the search is built from the caller's view and the index, so a lookup allocates
    // nothing. This matters on a path called as often as this one.
    if (const auto found = positions.find(std::pair{name, index}); found != positions.end())
        return found->second;
    // An unknown name or index is a mistake in the calling code, not something the user did. There
    // is no position to return, so control must not come back from this call.
    programming_error("the menu has no item \"" + std::string(name) + "\" (" + std::to_string(index) + ")");
}

// The reference goes straight into the live state, so writing to it changes the menu. Use it at
// once rather than storing it, since a state reset replaces the entries; a wrong name ends in
// menu_position's error and not in a stray index.
MenuItemState& menu_item(std::string_view name, int index)
{
    return menutree_detail::live_state()[static_cast<std::size_t>(menu_position(name, index))];
}

// Finds the letter after the first single "&" and gives it in lower case, or 0 when there is none.
// "Display &Outlines && Locations" gives 'o'; "Centers && Radius Minimum Bounding Circle from &Map
// File" gives 'm', because the doubled "&&" is passed over.
char caption_mnemonic(std::string_view caption)
{
    // The bound is written as i + 1 < size so that an empty caption does not wrap the unsigned
    // size below zero, and so that a lone "&" at the very end, with no letter after it, is
    // ignored.
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&')
            continue;
        // A doubled "&" stands for a literal ampersand. Both characters must be skipped together:
        // otherwise the second one would be taken as a mark, and "Centers && Radius" would give
        // the blank after it as its mnemonic.
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        // Lower case makes "&File" and "&file" count as the same letter. The cast to unsigned char
        // is needed because tolower is undefined for the negative values a plain char may hold.
        return static_cast<char>(std::tolower(static_cast<unsigned char>(caption[i + 1])));
    }
    // Zero means no mnemonic; menu_display_captions tests the result as a condition and relies on
    // that.
    return 0;
}

namespace menutree_detail {
namespace {
// The caption with its mnemonic on the first free letter, or on none.
std::string mnemonic_moved(std::string_view caption, const std::set<char>& taken)
{
    // Works in two passes: first the old mark is stripped, then a new one is placed. With c, l, f,
    // a, r, i and w taken, "Reset A&rea Symbology" becomes "Reset Area Symbology"; its R is taken,
    // its e is free, and the result is "R&eset Area Symbology".
    std::string plain;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // Literal ampersands are copied as a pair, so they still show as one in the result.
        // Dropping one half would turn the other into a mnemonic mark.
        if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] == '&') {
            plain += "&&";
            ++i;
        } else if (caption[i] != '&') {
            // Single marks fall through both branches and vanish, a lone one at the end of the
            // caption included.
            plain += caption[i];
        }
    }
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // After the first pass an "&" in the text is the first half of a pair, so stepping over
        // the next character cannot skip a letter. The test also keeps the new mark from landing
        // inside a pair.
        if (plain[i] == '&') {
            ++i; // an escaped "&&"
            continue;
        }
        // The ctype functions need a value in the range of unsigned char; a plain char with its
        // high bit set could be negative.
        const unsigned char c = static_cast<unsigned char>(plain[i]);
        // The set holds lower-case letters, so the candidate is lowered for the test only. The
        // caption keeps its own spelling, with the mark inserted in front of the chosen letter.
        // Digits qualify as well, while blanks and punctuation do not.
        if (std::isalnum(c) && !taken.contains(static_cast<char>(std::tolower(c))))
            return plain.substr(0, i) + "&" + plain.substr(i);
    }
    // With each letter taken, the caption goes out unmarked. caption_mnemonic then gives 0 for it,
    // and the caller adds nothing to its set of taken letters.
    return plain;
}
} // namespace
} // namespace menutree_detail

// Gives the captions to draw, by tree position, with clashing mnemonics moved apart within each
// menu. It works on copies: the live captions stay as they are because record() passes them on,
// and a moved "&" there would change the recorded text. Which letters clash depends on what is
// visible, so call it again after the menus change.
std::vector<std::string> menu_display_captions()
{
    const auto tree = menu_tree();
    const std::vector<MenuItemState>& state = menutree_detail::live_state();
    std::vector<std::string> shown(tree.size());
    // Groups the rows by the position of their parent. The key -1 collects the top-level menus,
    // which compete for letters among themselves just as the items of one submenu do.
    std::map<int, std::vector<std::size_t>> menus;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        // Set before the visibility test, so hidden items and separators also have an entry and
        // the result can be indexed by position. Their captions come out unchanged.
        shown[i] = state[i].caption;
        // Hidden items must not hold a letter. "Maindisp" has two rows captioned "&Maps", of which
        // the table hides the second; counted, it would clash with its visible twin.
        if (state[i].visible && !(tree[i].flags & menu_flag::separator))
            menus[tree[i].parent].push_back(i);
    }
    for (const auto& [parent, items] : menus) {
        // First come keep their letter; the others move to a letter free of them all.
        std::set<char> taken;
        // Moves wait until all the letters of the menu have been claimed. On the menu bar "&Maps"
        // has m, so "&Models" must move. Moved at once it would take o, which "&Options" further
        // on still needs; put off until then, it finds m and o taken and becomes "Mo&dels".
        std::vector<std::size_t> moved;
        // The positions were collected in ascending order, so the item that stands higher in the
        // menu keeps its letter when two ask for the same one.
        for (const std::size_t i : items) {
            const char m = caption_mnemonic(shown[i]);
            // insert() reports through second whether the letter was new, which makes this both
            // the test and the claim.
            if (m && taken.insert(m).second)
                continue;
            // A caption without a mnemonic, such as "Pareto Dominance Set", neither claims a
            // letter nor is given one.
            if (m)
                moved.push_back(i);
        }
        // Each new letter is claimed before the next item is handled, or two movers could pick the
        // same one. Under "MainCreaFoot" the letters c, b, m, o, d and h are taken: "CreaFoot" 5
        // becomes "Bo&undary Hull around Map File", and 7, finding u gone too, becomes "Bou&ndary
        // Hull around Destination File".
        for (const std::size_t i : moved) {
            shown[i] = menutree_detail::mnemonic_moved(shown[i], taken);
            if (const char m = caption_mnemonic(shown[i]))
                taken.insert(m);
        }
    }
    return shown;
}

// Applies the settings in which the working menu differs from the table. They are written into the
// live state, so a state reset undoes them and this has to run again afterwards.
void menus_prepare()
{
    menu_item("CreaPIP", 5).visible = true;
    menu_item("CreaPIP", 6).visible = true;
    // The station/stop and public transport entries each have two rows with the same caption:
    // index 0 is a direct command, index 1 a submenu with three choices. Hiding index 0 leaves
    // only the submenu, so the caption does not appear twice.
    menu_item("CreaPublStop", 0).visible = false;
    menu_item("CreaPublNetw", 0).visible = false;
    menu_item("MainProjEdit").enabled = false;
}

// Connects one command to all rows of that name. The result is always true when the call returns,
// which lets a source file connect its command in the initialiser of a static constant; the
// command map and the constant table are both usable at that time.
bool connect_menu_command(std::string_view name, MenuCommand command)
{
    // Checked at connection time, so a misspelt name shows up at once and not as an item that
    // refuses when someone clicks it.
    if (!menutree_detail::name_known(name))
        programming_error("a command is connected to the menu item \"" + std::string(name) +
                          "\", which the menu does not have");
    // emplace leaves an existing entry alone and reports false, so a second connection is caught
    // and does not replace the first. The entry counts even when its command is empty, as during
    // an override of an unconnected item. To replace a command for a while, use
    // MenuCommandOverride.
    if (!menutree_detail::commands().emplace(std::string(name), std::move(command)).second)
        programming_error("the menu item \"" + std::string(name) + "\" is connected twice");
    return true;
}

// An entry that holds an empty command counts as not connected, the same test menu_click uses
// before it refuses. A name the menu lacks gives false here and no error.
bool menu_command_connected(std::string_view name)
{
    // find() and not operator[]: the latter would add an empty entry for the name, and a later
    // connect_menu_command would then report it as connected twice.
    const auto found = menutree_detail::commands().find(name);
    return found != menutree_detail::commands().end() && found->second;
}

// Replaces an item's command for as long as the object lives. Overrides of the same name must end
// in the reverse order of their making: if the older one ended first, the younger one would
// afterwards put the older one's command back.
MenuCommandOverride::MenuCommandOverride(std::string_view name, MenuCommand command) : name_(name)
{
    // The name is tested before the map is touched, so an unknown one leaves no entry behind.
    if (!menutree_detail::name_known(name))
        programming_error("the menu has no item \"" + name_ + "\"");
    // For an item with no command yet, operator[] makes an empty entry. saved_ is then empty too,
    // and that is how the destructor knows there was nothing to restore.
    MenuCommand& slot = menutree_detail::commands()[name_];
    saved_ = std::move(slot);
    slot = std::move(command);
}

MenuCommandOverride::~MenuCommandOverride()
{
    // Without an earlier command the entry is erased, not just emptied, so that the name can still
    // be connected normally later on.
    if (saved_)
        menutree_detail::commands()[name_] = std::move(saved_);
    else
        menutree_detail::commands().erase(name_);
}

// Tells the user that the command cannot run. It reads shell.current_command, so the caller has to
// set that first, as menu_click does.
void menu_refuse()
{
    // The command is trimmed so that blanks at its ends do not show inside the quotes; some
    // captions in the table do end in a blank.
    message_wait("The command '" + trim_blanks(shell.current_command) + "' is not available in this program",
                 kind::regret);
    // The refusal counts as an abort for code that looks at the flag. message_init sets it back to
    // 0 when it opens its display in the main window.
    shell.abort_flag = -1;
}

// Builds the name under which guarded() runs a menu action. "MainFile" gives
// "QUORMAIN:MainFile_Click". Rows of a numbered group normally share one name without their index,
// so the "CreaPIP" items all give "QUORMAIN:CreaPIP_Click"; two groups are treated differently
// below.
std::string menu_trace_name(int position)
{
    const MenuItemRecord& row = menutree_detail::tree_rows[position];
    const std::string name = row.name;
    // The four reset items share this fixed name, which lacks the "Main" that the general rule
    // would put in.
    if (name == "MainSymbRese")
        return "QUORMAIN:SymbRese_Click";
    // Here the index is part of the name: the row with index 2 gives
    // "QUORMAIN:MainGraphs(2)_Click".
    if (name == "MainGraphs")
        return "QUORMAIN:MainGraphs(" + std::to_string(row.index) + ")_Click";
    return "QUORMAIN:" + name + "_Click";
}

// Runs the command of the item at a position: find it by name, record the click, then call it. The
// position must be a valid index into the tree, as it is not checked, and whether the item is
// visible or enabled is left to the caller.
void menu_click(int position)
{
    const MenuItemRecord& row = menutree_detail::tree_rows[position];
    if (row.flags & menu_flag::separator)
        return;
    // The lookup, the recording and the command itself all run inside guarded(), so an error in
    // one of them is handled under this item's name.
    guarded(menu_trace_name(position), [&] {
        const MenuItemState& state = menutree_detail::live_state()[static_cast<std::size_t>(position)];
        const auto found = menutree_detail::commands().find(std::string_view(row.name));
        // Both cases mean there is nothing to call: no entry for the name, or an entry whose
        // command is empty. Calling an empty one would fail, so the second test is needed as well.
        if (found == menutree_detail::commands().end() || !found->second) {
            // Nothing to run: no menu-trail line for a command that cannot start.
            shell.current_command = caption2command(state.caption);
            // Relies on current_command having just been set from the caption, since the message
            // quotes it.
            menu_refuse();
            return;
        }
        // Recorded before the command runs, so the click precedes whatever the command records
        // itself. It is also the last use of state: a command may change the caption or reset the
        // menu, and the reference could then be stale.
        menutree_detail::record(row, state);
        // The index tells a shared command which row was clicked, such as 0 to 3 for the four
        // "MainSymbRese" items; rows outside a group pass -1.
        found->second(row.index);
    });
}

// Handles the opening of a submenu. Unlike menu_click it never refuses: many submenus only hold
// other items, so having no command is normal, and the opening is still recorded.
void menu_open(int position)
{
    const MenuItemRecord& row = menutree_detail::tree_rows[position];
    // A submenu marked none, such as "MainTabl", opens without any trace, and a command connected
    // to it would not be called from here. Rows that are not submenus belong to menu_click.
    if (!(row.flags & menu_flag::submenu) || row.handler == menutree_detail::Handler::none)
        return;
    guarded(menu_trace_name(position), [&] {
        // Done whether or not a command is connected. Opening a top-level menu such as "MainCrea"
        // therefore resets the trail and records its caption, and a nested one marked records adds
        // its own.
        menutree_detail::record(row, menutree_detail::live_state()[static_cast<std::size_t>(position)]);
        const auto found = menutree_detail::commands().find(std::string_view(row.name));
        // A connected command runs each time the submenu opens, which gives it the chance to bring
        // the state of the items up to date.
        if (found != menutree_detail::commands().end() && found->second)
            found->second(row.index);
    });
}

// The slot for the source of the map window's facts, built on first use so that it can be filled
// during static initialisation.
Hook<MapWindowFactsSource>& map_window_facts_hook()
{
    static Hook<MapWindowFactsSource> hook("map window facts");
    return hook;
}

// Asks the source anew at each call and keeps nothing. While the slot is unfilled the caller gets
// a value-initialised MapWindowFacts, so it can read the result without testing the hook itself.
MapWindowFacts map_window_facts()
{
    return map_window_facts_hook() ? map_window_facts_hook()() : MapWindowFacts{};
}

} // namespace qv
