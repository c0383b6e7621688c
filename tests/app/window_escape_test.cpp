// Escape and the close box cancel a dialog as its Cancel button does,
// whatever field holds the focus and whatever the dialog still lacks.
#include "main_road.h"

#include <QKeyEvent>

namespace qv {
namespace {

using namespace window_road;

// The Escape key pressed where the focus is, as a person presses it.
void escape(QWidget* dialog)
{
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &key);
    }
}

// Proximity Count in Competition with its competition field not chosen,
// the focus in the weight field's list: Escape, and then the close box,
// leave the dialog and run nothing (no Store dialog comes, which the
// driver would name as unexpected).
TEST_F(MainRoad, EscapeAndTheCloseBoxCancelTheAccessibilityDialog)
{
    struct Way {
        const char* name;
        std::function<void(QWidget*)> leave;
    };
    const std::vector<Way> ways = {{"escape", escape}, {"close-box", [](QWidget* dialog) { dialog->close(); }}};
    std::vector<std::string> focus, after;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        region_project(d, "nc.flg");
        for (const Way& way : ways) {
            d.expect("Accessibility Analysis Modelling Parameters", [&d, &way, &focus](QWidget* dialog) {
                d.picture(dialog->grab().toImage(), std::string("escape-01-") + way.name + ".png");
                test::WindowDriver::later(dialog, [dialog, &way, &focus] {
                    // The weight field's list clicked into, as a person does.
                    dialog->activateWindow();
                    if (auto* list = dialog->findChild<QWidget*>("Combo1_0"))
                        list->setFocus(Qt::MouseFocusReason);
                    QApplication::processEvents();
                    QWidget* at = QApplication::focusWidget();
                    focus.push_back(at ? at->objectName().toStdString() : "");
                    way.leave(dialog);
                });
            });
            d.choose("AcceProxComp");
            after.push_back(d.status_text().toStdString());
        }
        d.picture(with_title_bar(d.window()), "escape-02-nothing-ran.png");
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(focus.size(), ways.size());
    // The case that showed the fault: an editable list has the focus.
    EXPECT_EQ(focus[0], "Combo1_0");
    for (std::size_t k = 0; k < ways.size(); ++k)
        EXPECT_EQ(after[k].find("running"), std::string::npos) << ways[k].name << ": " << after[k];
    const std::string log = test::read_file(ws.file("nc.flg"));
    EXPECT_EQ(log.find("# BEGIN MODEL SECTION"), std::string::npos) << log;
}

} // namespace
} // namespace qv
