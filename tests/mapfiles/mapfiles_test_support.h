// Helpers shared by the mapfiles tests: copying the hand-made fixtures into
// the test's workspace and a ui driver that cancels after a number of yields.
#pragma once

#include "platform/scripted_ui.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

namespace qv::test {

inline void copy_fixtures(const TempFolder& workspace, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        std::filesystem::copy_file(fixture_path(std::string("mapfiles/") + name), workspace.file(name));
}

inline void copy_map_set(const TempFolder& workspace, const std::string& stem, const char* digits)
{
    for (const char* d = digits; *d; ++d) {
        const std::string name = stem + ".00" + *d;
        std::filesystem::copy_file(fixture_path("mapfiles/" + name), workspace.file(name));
    }
}

// Passes everything to a scripted driver and sets abort_flag at the n-th
// yield after a status text that starts with `after`, as the Cancel button
// of the progress display would.
class CancellingUi final : public UiDriver {
public:
    CancellingUi(ScriptedUi& inner, std::string after, int cancel_at)
        : inner_(inner), after_(std::move(after)), cancel_at_(cancel_at)
    {
    }
    void show_message(const std::string& t, const std::string& title, int icon) override
    {
        inner_.show_message(t, title, icon);
    }
    int ask_question(const std::string& t, int style, const std::string& title) override
    {
        return inner_.ask_question(t, style, title);
    }
    double text_width_twips(const std::string& t, const std::string& f, double p) override
    {
        return inner_.text_width_twips(t, f, p);
    }
    int screen_width_twips() override { return inner_.screen_width_twips(); }
    int screen_height_twips() override { return inner_.screen_height_twips(); }
    void show_status(int prompt, const std::string& text) override
    {
        if (text.rfind(after_, 0) == 0)
            armed_ = true;
        inner_.show_status(prompt, text);
    }
    void beep() override { inner_.beep(); }
    int yield() override
    {
        if (armed_ && ++yields_ == cancel_at_)
            shell.abort_flag = -1;
        return inner_.yield();
    }

private:
    ScriptedUi& inner_;
    std::string after_;
    int cancel_at_;
    int yields_ = 0;
    bool armed_ = false;
};

}  // namespace qv::test
