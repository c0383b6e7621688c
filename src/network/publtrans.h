// The public transport files made from the project's import file, a BNA
// file whose lines are route segments from stop to stop: the station/stop
// table (one record per point where an object begins or ends) and the
// import file (a layered network of two-point connectors between
// stations, platforms, departures and arrivals). Both run through the
// conversion front end and its FILE CONVERSION section.
#pragma once

#include <string>

namespace qv {

// index 0 unmatched, 1 matched with origins, 2 with destinations.
void PublStop_Go(int index);
void PublNetw_Go(int index);
void CreaPublNetw_Go();
void conv_bna2stopeffe();
void conv_bna2publeffe();

} // namespace qv
