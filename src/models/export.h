// Storing the results of a model run: the origin and destination fields,
// the predicted interaction as a dBASE table of pairs and as an interaction
// matrix family beside the distance table.
#pragma once

#include "models/gravmod.h"

#include <string>

namespace qv {

// Reads the active distance table's matrix into `model.matrix`, with its
// shortest and longest distance.
void load_model_matrix();

// The refusal of the chosen result names, or "".
std::string export_refusal();

// Writes every flagged result slot of the run that `model` holds.
void export_results();

// The gravity run followed, when it completed, by the export of its results.
bool gravmod_run();

} // namespace qv
