// The Quorconv dialog: which kind of objects a BNA file of several kinds is
// converted into. Its logic is in bnaconvert.h; the form only shows it.
#pragma once

namespace qv {

// Builds the form from bnaconv.quorconv and shows it through the ui driver.
void quorconv_form_show();

} // namespace qv
