// The About window QuorAboutUs and the Technical Support window QuorSup of
// the Help menu, as dialog logic without widgets (about_form.cpp), and the
// two helpers that open a web or mail address with the desktop's program.
#pragma once

#include "platform/ui_driver.h"

#include <string>

namespace qv {

// The maker's addresses.
inline constexpr const char* maker_web_site = "https://www.quorvan.example/";
inline constexpr const char* maker_support_mail = "support@quorvan.example";

void shell_open(const std::string& target);
void mailto_open(const std::string& address);

class QuorAboutUsForm : public ModalForm {
public:
    std::string form_name() const override { return "QuorAboutUs"; }
    void Form_Load();
    void cmdOK_Click();
    // There is no System Information tool to start on this platform.
    void cmdSysInfo_Click();

    std::string caption;
    std::string lblTitle, lblVersion, lblDescription, lblCopyright, lblDisclaimer, lblHeader, lblMakers;
};

class QuorSupForm : public ModalForm {
public:
    std::string form_name() const override { return "QuorSup"; }
    // Loads the support text file of the application folder, else the one
    // shipped with the program, or the warning that it is missing from the
    // application folder (then the text cannot be edited).
    void Form_Load();
    void CmdOK_Click();
    void Cmdprint_Click();
    void lblemail_click();
    void lblwebsite_click();

    std::string caption = "Technical Support";
    std::string txtInfo;
    bool txtInfo_locked = false;
    std::string lblWebsite = maker_web_site;
    std::string lblEmail = maker_support_mail;
};

// Help > "About Quorvan..." and "Technical Support...".
void QuorAboutUs_show();
void QuorSup_show();

} // namespace qv
