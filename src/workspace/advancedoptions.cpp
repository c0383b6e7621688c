// The advanced options window's logic.
#include "workspace/advancedoptions.h"

#include "shell/messages.h"
#include "shell/trace.h"

namespace qv {

// Edits copies of the project window's two labels, taken when the form is built. CbOK_Click writes
// them back, while cancelling only closes the form and so leaves the labels as they were.
QuorAdvancedForm::QuorAdvancedForm(QuorProjectForm& project_window)
    : AppFolder(project_window.LblAppFolder), Database(project_window.LblDatabase), project_window_(project_window)
{
}

// Only shows a message; the folder text stays unchanged.
void QuorAdvancedForm::AppFolder_MouseDown()
{
    message_wait("This option has not been activated yet. Use the '/DIR' command line parameter to change the "
                 "Application Folder or make a Quorvan shortcut on your desktop and change the 'Start in:' folder",
                 kind::regret);
}

void QuorAdvancedForm::CbOK_Click()
{
    guarded("QuorAdvanced:CbOK_Click", [&] {
        project_window_.LblAppFolder = AppFolder;
        if (Database != project_window_.LblDatabase) {
            // Runs while the label still names the old database system; the new one is stored
            // afterwards.
            project_closeall(project_window_, true);
            project_window_.LblDatabase = Database;
        }
        close();
    });
}

void QuorProjectForm::CBoptions_Click()
{
    // The form is a local holding a reference to this window, so it lives only until this handler
    // returns.
    QuorAdvancedForm options(*this);
    ui_driver().show_form(options);
}

} // namespace qv
