// The Register panel: it waits without blocking the map picture, whose
// clicks show in its boxes, and its buttons end the wait.
#include "mapview/register_form.h"

#include "mapview/mousetools.h"
#include "mapview/state.h"
#include "mapview/mapview_test_support.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <filesystem>

namespace qv {
namespace {

// Runs the panel's wait for real. register_wait does not return until the panel is done, so each
// test first sets timers that play the user inside its event loop: one clicks on the map or types,
// then presses a button. What the wait left in the form is checked after it returns. A timer of
// five seconds closes the form if no button ended the wait.
class RegisterPanelTest : public test::ProgramTest {
protected:
    void SetUp() override
    {
        test::application();
        ProgramTest::SetUp();
    }
    // Only a visible window counts, so a null result after the wait means that the panel is no
    // longer shown.
    static QWidget* panel()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "Register" && w->isVisible())
                return w;
        return nullptr;
    }
};

TEST_F(RegisterPanelTest, MapClicksShowInTheBoxesUntilCancelEndsTheWait)
{
    ASSERT_EQ(test::apply_view(0, 0, 300, 200), ViewOutcome::applied);
    RegisterForm form;
    mousetools.map_tool_state = MapToolState::register_bitmap;
    mousetools.register_boxes = &form.boxes;
    bool seen = false;
    // A timer of zero fires only once an event loop runs, which here means inside register_wait.
    QTimer::singleShot(0, [] { Mapview_MouseDown(10, 20); });
    // Looks until the click has reached the panel, however slow the build.
    QTimer poll;
    // Looks again every 20 ms and leaves early until the panel is up, box 0 has a reading and its
    // line edit shows that same text. The timer is stopped before the checks so that they run
    // once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* shown = panel();
        if (shown == nullptr || form.boxes.text[0] == "Not yet measured" ||
            shown->findChild<QLineEdit*>("TxtReg(0)")->text().toStdString() != form.boxes.text[0])
            return;
        poll.stop();
        EXPECT_EQ(shown->findChild<QLineEdit*>("TxtReg(1)")->text(), "Not yet measured");
        EXPECT_TRUE(shown->findChild<QRadioButton*>("OptReg(1)")->isChecked()) << "the next box takes the next click";
        std::filesystem::create_directories(QUORVAN_SCREENSHOTS);
        shown->grab().save(QString(QUORVAN_SCREENSHOTS) + "/register.png");
        seen = true;
        shown->findChild<QPushButton*>("CBRegCancel")->click();
    });
    poll.start(20);
    QTimer::singleShot(5000, [&] { form.close(); }); // a stuck wait fails below, not by hanging
    register_wait(form);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(form.accepted);
    EXPECT_EQ(panel(), nullptr);
}

TEST_F(RegisterPanelTest, TypedReadingsAreTakenAndOkEndsTheWaitWithTheFile)
{
    ASSERT_EQ(test::apply_view(0, 0, 300, 200), ViewOutcome::applied);
    RegisterForm form;
    form.fmr_path = workspace.file("scan.fmr");
    const std::array<const char*, 4> typed{"1000 / 2000", "1260 / 1100", "3000 / 6000", "3760 / 3100"};
    QTimer::singleShot(0, [&] {
        QWidget* shown = panel();
        ASSERT_NE(shown, nullptr);
        for (int i = 0; i < 4; ++i) {
            auto* box = shown->findChild<QLineEdit*>(QString("TxtReg(%1)").arg(i));
            box->setText(typed[static_cast<std::size_t>(i)]);
            Q_EMIT box->textEdited(box->text());
        }
        shown->findChild<QPushButton*>("CBRegOk")->click();
    });
    QTimer::singleShot(5000, [&] { form.close(); });
    register_wait(form);
    EXPECT_TRUE(form.accepted);
    // Boxes 1 and 3 are 3760 - 1260 = 2500 apart in x, boxes 0 and 2 are 3000 - 1000 = 2000 apart,
    // and 2500 / 2000 is 1.25.
    EXPECT_FLOAT_EQ(backbitmap.registration.bitmap_x_scale, 1.25f);
    EXPECT_TRUE(std::filesystem::exists(form.fmr_path));
}

} // namespace
} // namespace qv
