// The advanced options window: the application folder (shown only) and the
// database system of the project's tables. It works on the project window's
// labels; the project record takes them when the project is saved. Its
// widgets live in advancedoptions_form.cpp.
#pragma once

#include "platform/ui_driver.h"
#include "workspace/projectwindow.h"

#include <array>
#include <string>

namespace qv {

inline constexpr std::array<const char*, 9> database_systems = {"dBASE III;",   "dBASE IV;",    "dBASE V;",
                                                                "Foxpro 2.0;",  "Foxpro 2.5;",  "Foxpro 2.6;",
                                                                "Paradox 3.x;", "Paradox 4.x;", "Paradox 5.x;"};

class QuorAdvancedForm final : public ModalForm {
public:
    explicit QuorAdvancedForm(QuorProjectForm& project_window);
    std::string form_name() const override { return "QuorAdvanced"; }

    std::string AppFolder;
    std::string Database; // the chosen connect string; only the list's entries can be chosen

    void AppFolder_MouseDown();
    // A changed database system closes the project's data references.
    void CbOK_Click();
    void CbCancel_Click() { close(); }

private:
    QuorProjectForm& project_window_;
};

} // namespace qv
