// The network distance table: least costs over the project's line map from
// every origin to every destination, with both sort indexes, offered to the
// project; and its CREATE NETWORK DISTANCE TABLE section.
#pragma once

#include "project/logwriter.h"

#include <cstdint>

namespace qv {

void CreaTablNetw_Go();
// The set-up's check of the active map: a line map of version 3.1 or
// higher, else a message and false.
bool network_map_check();
// Checks the line map and shows the distance matrix dialog; runs the build
// unless the command is the feed links', whose front end goes on.
void netmatrix_set();
void netmatrix_effe();
// The open section with its keys; the executor keeps it open while it runs.
LogSection netmatrix_dump();
void netmatrix_load();
// Reads one key of the network that the network commands' sections share (the
// attribute file, the impedance fields, the connect method, the access field);
// false for any other key.
bool network_key_read(const std::string& key);
// Reads the value of "# MULTIPLICATION FACTOR:": a number of 0 or more (0
// counts no off-network leg); anything else, a blank line too, halts the
// run naming the value.
void network_factor_read(const std::string& key);
// The attribute table the network commands read: the name given (NAME
// ATTRIBUTE FILE) beside the line map. A table that is not there halts the
// run naming the name as given, since the file opened is its .DBF.
std::string network_attribute_table();
// Writes the impedance field keys: the out and home fields of a directional
// network, else the one field.
void network_impedance_dump();
// A network field as its sections write it.
std::string network_field_text(const std::string& field);
// The set-up of a network analysis: the line map's check, then the distance
// dialog; runs `effe` unless either refused or the dialog was cancelled.
void network_dialog_run(void (*effe)());

// The cost from origin i to destination j when both lie on the same edge,
// by the edge in the direction of travel and the two off-network parts;
// < 0 when that direction is closed.
float along_edge_cost(std::int32_t i, std::int32_t j);

} // namespace qv
