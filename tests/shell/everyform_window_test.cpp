// Every form the program registers, opened through its Qt view: Enter
// presses the form's accepting button, Escape its Cancel (or closes a form
// that has none), the window is wide enough for its title, and every visible
// control lies inside the window as it opens and after it grew. Pictures for
// a person to look at go to build/screenshots/forms.
#include "access/catprof.h"
#include "access/locaprof.h"
#include "access/multimodal.h"
#include "access/quoraccanalysis.h"
#include "access/quordomi.h"
#include "access/quorgrvsurf.h"
#include "bna/bnaconvert.h"
#include "bna/cleanbna.h"
#include "convert/quorcutoff.h"
#include "convert/quordegr.h"
#include "convert/quorlist.h"
#include "convert/quormif.h"
#include "cosmetics/mapcosmetics.h"
#include "cosmetics/quorcosm.h"
#include "cosmetics/quorsymb.h"
#include "distance/overintraz.h"
#include "distance/quordbmt.h"
#include "distance/quortabl.h"
#include "flowstats/graphs.h"
#include "flowstats/newvariable.h"
#include "flowstats/quordiss.h"
#include "geometry/incircle.h"
#include "geometry/quorgeneral.h"
#include "geometry/quorwfld.h"
#include "mapfiles/quorinfo.h"
#include "mapview/backbitmap.h"
#include "mapview/quorlbls.h"
#include "mapview/quortopo.h"
#include "platform/dbase.h"
#include "models/oclm.h"
#include "models/quormodelling.h"
#include "network/centnet.h"
#include "regions/fusionproc.h"
#include "regions/quorimxt.h"
#include "regions/quorminisum.h"
#include "selection/quorattr.h"
#include "selection/quorcrit.h"
#include "selection/quorends.h"
#include "servicewizard/quorwizard.h"
#include "servicewizard/servicemodel.h"
#include "shell/about.h"
#include "shell/dialoglook_window.h"
#include "symbols/quorbars.h"
#include "symbols/quorrang.h"
#include "tables/copyfields.h"
#include "tables/fieldstats.h"
#include "tables/quorsave.h"
#include "tables/removefields.h"
#include "tables/viewtable.h"
#include "tessellation/quortess.h"
#include "workspace/advancedoptions.h"
#include "workspace/logupdater.h"
#include "workspace/projectwindow.h"
#include "workspace/quorparam.h"
#include "workspace/referencerepair.h"
#include "support/test_env.h"
#include "wide_table.h"
#include "window_app.h"
#include "window_edges.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace qv {
namespace {

// A form's logic as its command leaves it before showing the form, kept
// alive with whatever it refers to.
using Make = std::function<std::shared_ptr<ModalForm>()>;

template <typename Form, typename... Args> Make plain(Args... args)
{
    return [=] { return std::make_shared<Form>(args...); };
}

// A form that refers to another object: both live as long as the form.
template <typename Held, typename Form> struct Holding {
    Held held;
    Form form{held};
};

template <typename Held, typename Form> Make holding()
{
    return [] {
        auto h = std::make_shared<Holding<Held, Form>>();
        return std::shared_ptr<ModalForm>(h, &h->form);
    };
}

struct FormCase {
    const char* name;
    Make make;
    // The caption of the button Enter presses, without its mnemonic mark.
    const char* accept = "Ok";
    // The caption of the button Escape presses; empty for a form that has
    // no Cancel, which Escape closes as its close box does.
    const char* cancel = "Cancel";
    // Why a form has no Cancel.
    const char* why = nullptr;
    // A control that takes Enter for its own purpose, as a multi-line text
    // box does: Enter is typed after leaving it.
    const char* own_enter = nullptr;
};

std::vector<FormCase> every_form(const std::string& table)
{
    static float cut_low = 0, cut_high = 100;
    const char* const report = "a report of results: it only closes";
    return {
        {"QuorAdd", plain<QuorAddForm>()},
        {"QuorDiss", plain<QuorDissForm>()},
        {"Quortripstats", plain<QuortripstatsForm>(), "Done", "", report},
        {"Quordifftrip", plain<QuordifftripForm>(), "Done", "", report},
        {"Quorhistogram", plain<QuorhistogramForm>(), "Done", "", report},
        {"Quorinfo", plain<QuorinfoForm>(), "Ok", "", report},
        {"QuorSave", plain<QuorSaveForm>()},
        {"Quorremo", plain<QuorremoForm>()},
        {"QuorStat", plain<QuorStatForm>(), "Done", "", report},
        {"QuorJoin", plain<QuorJoinForm>()},
        {"Quordbp",
         [table] {
             auto form = std::make_shared<QuordbpForm>();
             form->table_path = table;
             form->Caption = "View Table WIDE.DBF";
             return form;
         },
         "Ok", "", "a table viewer: it only closes"},
        {"QuorWizard",
         [] {
             service.model_selection[1] = 1;
             auto form = std::make_shared<QuorWizardForm>();
             form->Form_Load();
             return form;
         },
         "Next"},
        {"QuorBars", plain<QuorBarsForm>()},
        {"Quorrang", plain<QuorrangForm>(), "Ok", "Back"},
        {"QuorCutOff", [] { return std::make_shared<QuorCutOffForm>(cut_low, cut_high, 10); }, "Ok", "",
         "Reset stands beside OK: the bounds are always taken"},
        {"Quorlist", plain<QuorlistForm>(QuorlistView{"Select from list", "Fields", {"ONE", "TWO"}, 0})},
        {"QuorMIF", plain<QuorMIFForm>()},
        {"Quordegr", plain<QuordegrForm>()},
        {"Quorsymb", plain<QuorsymbForm>(), "Done", "", "a palette: Done is its only button"},
        {"Quortext", plain<QuortextForm>()},
        {"Quorcosm", plain<QuorcosmForm>()},
        {"QuorNorth", plain<QuorNorthForm>(), "Done", "", "a palette: Done is its only button"},
        {"QuorTIN", plain<QuorTinForm>()},
        {"QuorDomi", plain<QuorDomiForm>(), "Check", "", "a tool window beside the map: it only closes"},
        {"QuorAccAnalysis", plain<QuorAccAnalysisForm>()},
        {"Quorlocprof", plain<QuorlocprofForm>(), "Done", "", report},
        {"QuorCatProf", plain<QuorCatProfForm>(), "Ok", "", report},
        {"QuorGrvSurf", plain<QuorGrvSurfForm>()},
        {"QuorShen", plain<QuorShenForm>()},
        {"QuorLPsel", plain<QuorLPselForm>()},
        {"QuorAdvanced", holding<QuorProjectForm, QuorAdvancedForm>()},
        // Apply is offered once a new folder is chosen.
        {"QuorActu",
         [] {
             auto form = std::make_shared<QuorActuForm>();
             form->cmdApply_enabled = true;
             return form;
         },
         "Apply"},
        {"QuorUpd",
         [] {
             auto form = std::make_shared<QuorUpdForm>();
             form->cmdApply.enabled = true;
             return form;
         },
         "Apply", "Cancel", nullptr, "lvwFolders"}, // Enter on a row chooses its new path
        // Save is offered once the project has a file.
        {"QuorProject", plain<QuorProjectForm>(), "Save As"},
        {"Quorparam", plain<QuorparamForm>()},
        {"QuorAboutUs", plain<QuorAboutUsForm>(), "Ok", "", "an information window: it only closes"},
        {"QuorSup", plain<QuorSupForm>(), "Ok", "", "an information window: it only closes"},
        {"QuorDBmt", plain<QuorDBmtForm>()},
        {"Quortabl", plain<QuortablForm>()},
        {"QuorOfRoad", holding<QuortablForm, QuorOfRoadForm>()},
        {"Quorintr", plain<QuorintrForm>()},
        {"QuorWFld", plain<QuorWFldForm>()},
        {"QuorGeneral", plain<QuorGeneralForm>()},
        {"qrvCircIN", plain<QrvCircINForm>()},
        {"Quorlowry", plain<QuorlowryForm>()},
        {"QuorOCLM", plain<QuorOCLMForm>(false), "Ok", "", "a run's report: its close box stops the run"},
        {"QuorModelling", plain<QuorModellingForm>()},
        {"FusionSteps", plain<FusionStepsForm>()},
        {"QuorMinisum", plain<QuorMinisumForm>()},
        {"QuorImxT", plain<QuorImxTForm>()},
        {"Quortess", plain<QuortessForm>()},
        {"QuorClean", plain<QuorCleanForm>()},
        {"Quorconv", plain<QuorconvForm>()},
        {"QuorLBLs", plain<QuorLBLsForm>()},
        {"QuorTopo", plain<QuorTopoForm>()},
        {"Register", plain<RegisterForm>()},
        {"Quorcrit", plain<QuorcritForm>()},
        {"QuorAttr", plain<QuorAttrForm>()},
        {"QuorEnds", plain<QuorEndsForm>(), "Ok", "Back"},
    };
}

// The width a title bar needs for `title`: its text at the program's font,
// set bold as title bars do, with room for the icon and the window buttons.
int title_width(const QString& title)
{
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + 100;
}

// A button's caption as the look reads it, "none" without a button.
std::string caption_of(const QAbstractButton* b)
{
    return b ? plain_caption(b).toStdString() : std::string("none");
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A multi-line text box takes Enter as a new line; `own` names another
// control that takes it.
bool takes_enter(const QWidget* w, const char* own)
{
    if (own && w && w->objectName() == own)
        return true;
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(w))
        return !rich->isReadOnly();
    return false;
}

// A key as a person types it: to the widget with the focus. Enter is typed
// after leaving a multi-line text box, as a person tabs out of it first.
void type(QWidget* window, int key, const char* own_enter)
{
    if (key == Qt::Key_Return && takes_enter(window->focusWidget(), own_enter)) {
        QWidget* next = window->focusWidget()->nextInFocusChain();
        while (next != window->focusWidget() && (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisibleTo(window) ||
                                                 !next->isEnabled() || takes_enter(next, own_enter)))
            next = next->nextInFocusChain();
        next->setFocus(Qt::TabFocusReason);
    }
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Which push button a key pressed. The press is noted and its click stopped,
// so that no handler runs: the keys are tried, not the commands.
QPushButton* pressed_by(QWidget* window, int key, const char* own_enter = nullptr)
{
    QPushButton* pressed = nullptr;
    std::vector<QMetaObject::Connection> watching;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        watching.push_back(QObject::connect(b, &QAbstractButton::pressed, [&pressed, b] {
            if (!pressed)
                pressed = b;
            b->blockSignals(true);
        }));
    type(window, key, own_enter);
    for (const auto& c : watching)
        QObject::disconnect(c);
    return pressed;
}

// The top-level windows on screen.
std::set<QWidget*> shown_windows()
{
    std::set<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            shown.insert(w);
    return shown;
}

class EveryForm : public test::LookedWindowTest {
protected:
    static void keep(QWidget* window, const std::string& name)
    {
        const std::string folder = std::string(QUORVAN_SCREENSHOTS) + "/forms";
        std::filesystem::create_directories(folder);
        const QString path = QString::fromStdString(folder + "/" + name + ".png");
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    }

    // Shows `form` through its registered view and runs `user` on its
    // window once that is on screen, also on a window that stays open beside
    // the main window after the view returned; the form is closed by its
    // close box if it is still open afterwards. Whether a window showed.
    static bool when_open(ModalForm& form, const std::function<void(QWidget*)>& user)
    {
        const std::set<QWidget*> before = shown_windows();
        bool shown = false;
        const auto try_user = [&] {
            for (QWidget* w : shown_windows()) {
                if (before.count(w) || w->inherits("QMessageBox"))
                    continue;
                shown = true;
                // A window that closes deletes itself.
                const QPointer<QWidget> alive(w);
                user(w);
                if (alive && w->isVisible()) {
                    if (auto* dialog = qobject_cast<QDialog*>(w))
                        dialog->reject();
                    else
                        w->close();
                }
                if (form.is_open())
                    form.close_box();
                return true;
            }
            return false;
        };
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (try_user()) {
                timer.stop();
            } else if (++ticks > 200) {
                timer.stop();
                for (QWidget* w : shown_windows())
                    if (auto* d = qobject_cast<QDialog*>(w); d && !before.count(w))
                        d->reject();
                if (form.is_open())
                    form.close_box();
            }
        });
        timer.start(10);
        form_view(form.form_name())(form);
        timer.stop();
        QApplication::processEvents();
        if (!shown)
            try_user();
        return shown;
    }

    // For the table viewer.
    std::string wide_table()
    {
        const std::string path = workspace.file("WIDE.DBF");
        test::write_wide_table(path);
        return path;
    }
};

// Checks `window` whole: wide enough for its title, every visible control
// inside. `when` names the moment for a failure message.
void check_whole(QWidget* window, const std::string& when)
{
    EXPECT_GE(window->width(), title_width(window->windowTitle()))
        << when << ": title '" << window->windowTitle().toStdString() << "' cut";
    EXPECT_EQ(test::cut_controls(window), "") << when << ", " << window->width() << "x" << window->height();
}

TEST_F(EveryForm, OpensWithItsKeysAndWhole)
{
    for (const FormCase& c : every_form(wide_table())) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(form_view(c.name), nullptr);
        const std::shared_ptr<ModalForm> form = c.make();
        ASSERT_EQ(form->form_name(), c.name);
        const auto check = [&](QWidget* window) {
            QApplication::processEvents();
            keep(window, c.name);
            check_whole(window, "as it opens");
            const QSize opened = window->size();
            window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            window->resize(opened + QSize(160, 120));
            QApplication::processEvents();
            check_whole(window, "grown");
            keep(window, std::string(c.name) + "_grown");

            // Enter presses the accepting button, shown as the one default.
            std::vector<std::string> defaults;
            for (QPushButton* b : window->findChildren<QPushButton*>())
                if (b->isDefault() && b->isVisibleTo(window))
                    defaults.push_back(caption_of(b));
            EXPECT_EQ(defaults, std::vector<std::string>{lower(c.accept)}) << "default buttons";
            EXPECT_EQ(caption_of(pressed_by(window, Qt::Key_Return, c.own_enter)), lower(c.accept)) << "Enter pressed";

            // Escape presses Cancel, or closes a form without one.
            const QPointer<QWidget> alive(window);
            QPushButton* by_escape = pressed_by(window, Qt::Key_Escape);
            const std::string escaped = caption_of(by_escape);
            QApplication::processEvents();
            if (*c.cancel) {
                EXPECT_EQ(escaped, lower(c.cancel)) << "Escape pressed";
            } else {
                EXPECT_NE(c.why, nullptr) << "a form without Cancel says why";
                EXPECT_EQ(by_escape, nullptr) << "Escape pressed " << escaped;
                EXPECT_TRUE(!alive || !alive->isVisible()) << "Escape left the window open";
            }
        };
        bool shown = false;
        try {
            shown = when_open(*form, check);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the view threw: " << e.what();
        }
        EXPECT_TRUE(shown) << "no window opened";
    }
}

TEST_F(EveryForm, FramesShowTheirCaptions)
{
    const struct {
        const char* form;
        const char* control;
        const char* caption;
    } frames[] = {
        {"Quorlowry", "DecayFunctions", "Distance Decay Functions"},
        {"QuorGrvSurf", "DstFunc", "Distance decay functions: "},
    };
    const std::vector<FormCase> forms = every_form("");
    for (const auto& f : frames) {
        SCOPED_TRACE(f.form);
        const auto c =
            std::find_if(forms.begin(), forms.end(), [&](const FormCase& c) { return c.name == std::string(f.form); });
        ASSERT_NE(c, forms.end());
        const std::shared_ptr<ModalForm> form = c->make();
        std::string seen = "none";
        EXPECT_TRUE(when_open(*form, [&](QWidget* window) {
            if (const auto* label = window->findChild<QLabel*>(f.control))
                seen = label->text().toStdString();
        }));
        EXPECT_EQ(seen, f.caption);
    }
}

TEST_F(EveryForm, TheWalkHoldsEveryRegisteredForm)
{
    std::set<std::string> walked;
    for (const FormCase& c : every_form(""))
        walked.insert(c.name);
    for (const std::string& name : registered_form_names())
        EXPECT_TRUE(walked.count(name)) << name << " is not walked";
}

} // namespace
} // namespace qv
