// Feed links: the map's lines saved as a BNA file, each cut where selected
// origins and destinations attach to it, with a two-point link from every
// origin to the network ("uplink") and from the network to every
// destination ("downlink"); and its CREATE FEEDLINKS section.
#pragma once

#include "project/logwriter.h"

namespace qv {

void MainCreaFeed_Go();
void CreaFeed_set();
void CreaFeed_effe();
LogSection CreaFeed_dump();
void CreaFeed_load();

} // namespace qv
