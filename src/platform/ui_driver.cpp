// The current ui driver and the default one that never waits for a person.
#include "platform/ui_driver.h"
#include "platform/ui_presence.h"

#include "platform/hook.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <cstdio>
#include <filesystem>
#include <ctime>
#include <thread>

namespace qv {

namespace ui_driver_detail {
namespace {
// Answers for a person when no driver is set: ui_driver() hands out the pointer given to
// set_ui_driver(), or else this headless driver, which writes to standard error and cancels. The
// base-class defaults that report a refused dialog do so through the virtual show_message(), so it
// appears the derived driver's way. The clock and the pause share the skipped-pauses hook, so that
// time passed over in one shows in the other. Typed names and dialog start folders fall back on
// one shared workspace lookup.
class HeadlessUi final : public UiDriver {
public:
    void show_message(const std::string& text, const std::string& title, int) override
    {
        std::fprintf(stderr, "%s\n%s\n", title.c_str(), text.c_str());
    }
    int ask_question(const std::string& text, int, const std::string& title) override
    {
        show_message(text, title, icon::question);
        // Given whatever the style, so a caller must expect Cancel even from a yes/no question.
        return reply::cancel;
    }
    double text_width_twips(const std::string& text, const std::string&, double) override
    {
        // A flat 60 twips a byte, whatever the font or size: ten bytes measure 600.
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
} // namespace
} // namespace ui_driver_detail

constinit Hook<SkippedPauses*> skipped_pauses_hook{"skipped pauses"};

double system_timer()
{
    const double skipped = skipped_pauses_hook ? skipped_pauses_hook.get()->seconds : 0.0;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Measured from the same whole second that `local` was broken down from, so the sum holds even
    // where to_time_t rounds up and this is negative. At 01:02:03.5 with 2 seconds skipped the
    // result is 3600 + 120 + 3 + 0.5 + 2 = 3725.5.
    const auto fraction = std::chrono::duration<double>(now - std::chrono::system_clock::from_time_t(seconds)).count();
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction + skipped;
}

void system_pause(double seconds)
{
    // Also keeps a negative pause from moving the skipped clock back.
    if (seconds <= 0)
        return;
    if (skipped_pauses_hook)
        skipped_pauses_hook.get()->seconds += seconds;
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double UiDriver::text_height_twips(const std::string&, const std::string&, double points)
{
    // 20 twips to the point and a fifth more for line spacing: 10 points give 240.
    return points * 20.0 * 1.2;
}

// Nobody is there to choose: every dialog counts as cancelled.
bool UiDriver::show_open(CmDlg& dialog)
{
    show_message("No file can be chosen in this run", dialog.dialog_title, icon::exclamation);
    return false;
}

bool UiDriver::show_save(CmDlg& dialog)
{
    // A virtual call, so a driver that overrides only show_open() answers saves with it too.
    return show_open(dialog);
}

bool UiDriver::printer_select(PrinterChoice&)
{
    show_message("No printer can be chosen in this run", "Print", icon::exclamation);
    return false;
}

void UiDriver::open_url(const std::string&) {}

FolderChoice UiDriver::browse_for_folder(const std::string&, const std::string& title)
{
    show_message("No folder can be chosen in this run", title, icon::exclamation);
    // The flag is needed: an empty path alone would mean a choice without a file-system path.
    return {{}, true};
}

bool UiDriver::choose_font(FontChoice&)
{
    return false;
}

namespace ui_driver_detail {
namespace {
long answered_forms = 0;
} // namespace
} // namespace ui_driver_detail

long forms_answered()
{
    return ui_driver_detail::answered_forms;
}

void form_answered()
{
    ++ui_driver_detail::answered_forms;
}

void UiDriver::show_form(ModalForm& form)
{
    // Not close(), so that a form overriding close_box() runs its own handling.
    form.close_box();
}

namespace ui_driver_detail {
namespace {
std::map<std::string, FormView>& form_views()
{
    // Built at first use, so that registrations from static initialisers work in whatever order
    // the files are initialised.
    static std::map<std::string, FormView> views;
    return views;
}
} // namespace
} // namespace ui_driver_detail

bool register_form_view(const std::string& form_name, FormView view)
{
    // A null view is refused before it is stored, so nullptr from form_view() means only that the
    // name has no view.
    if (!view || !ui_driver_detail::form_views().emplace(form_name, view).second)
        programming_error("the form view \"" + form_name + "\" is registered twice");
    return true;
}

FormView form_view(const std::string& form_name)
{
    const auto it = ui_driver_detail::form_views().find(form_name);
    return it == ui_driver_detail::form_views().end() ? nullptr : it->second;
}

std::vector<std::string> registered_form_names()
{
    std::vector<std::string> names;
    for (const auto& entry : ui_driver_detail::form_views())
        names.push_back(entry.first);
    return names;
}

void UiDriver::frame_changed(const FrameView&) {}

double UiDriver::timer()
{
    return system_timer();
}

void UiDriver::pause(double seconds)
{
    system_pause(seconds);
}

constinit Hook<TypedNameFolder> typed_name_folder_hook{"typed name folder"};

namespace ui_driver_detail {
namespace {
// The workspace as the shell tells it, without a closing "/"; until it
// does, the current folder.
std::string typed_name_folder()
{
    std::string folder;
    if (typed_name_folder_hook)
        folder = typed_name_folder_hook();
    // Also reached when the hook is set but answers with an empty text.
    if (folder.empty()) {
        std::error_code ec;
        folder = std::filesystem::current_path(ec).string();
    }
    // Stops at one character to keep the root: "/data//" becomes "/data", while "/" stays.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}
} // namespace
} // namespace ui_driver_detail

std::string typed_name_resolve(const std::string& typed)
{
    if (typed.empty() || typed.front() == '/')
        return typed;
    const std::string folder = ui_driver_detail::typed_name_folder();
    return folder == "/" ? folder + typed : folder + "/" + typed;
}

std::string file_dialog_start(const CmDlg& dialog)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path proposed(dialog.file_name);
    // An absolute proposed name settles this: if its folder is gone, `init_dir` is not tried and
    // the workspace is used.
    fs::path start = proposed.is_absolute() ? proposed.parent_path() : fs::path(dialog.init_dir);
    if (!start.empty() && fs::is_regular_file(start, ec))
        start = start.parent_path();
    if (!start.empty() && fs::is_directory(start, ec))
        return start.string();
    // Not the current folder: the program may stand elsewhere.
    return ui_driver_detail::typed_name_folder();
}

UiDriver& ui_driver()
{
    return ui_driver_detail::current ? *ui_driver_detail::current : ui_driver_detail::headless;
}

void set_ui_driver(UiDriver* driver)
{
    // The driver must outlive its time here; replace it or pass nullptr before destroying it.
    ui_driver_detail::current = driver;
}

bool forms_can_show()
{
    return ui_driver_detail::current != nullptr;
}

} // namespace qv
