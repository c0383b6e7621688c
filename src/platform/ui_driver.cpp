// The current ui driver and the default one that never waits for a person.
#include "platform/ui_driver.h"

#include <cstdio>

namespace qv {

namespace {
class HeadlessUi final : public UiDriver {
public:
    void show_message(const std::string& text, const std::string& title, int) override
    {
        std::fprintf(stderr, "%s\n%s\n", title.c_str(), text.c_str());
    }
    int ask_question(const std::string& text, int, const std::string& title) override
    {
        show_message(text, title, icon::question);
        return reply::cancel;
    }
    double text_width_twips(const std::string& text, const std::string&, double) override
    {
        return 60.0 * static_cast<double>(text.size());
    }
    int screen_width_twips() override { return 1024 * 15; }
    int screen_height_twips() override { return 768 * 15; }
    void show_status(int, const std::string&) override {}
    void beep() override {}
    int yield() override { return 0; }
};

HeadlessUi headless;
UiDriver* current = nullptr;
}  // namespace

UiDriver& ui_driver()
{
    return current ? *current : headless;
}

void set_ui_driver(UiDriver* driver)
{
    current = driver;
}

}  // namespace qv
