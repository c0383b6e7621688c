// The Quorcosm window over the editor's logic: what is typed reaches the
// rules and the widgets show what the rules made of it, the shape's states
// follow, and "&Ok" stores the entry.
#include "cosmetics/quorcosm.h"
#include "mapview/state.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"
#include "workspace/hooks.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace qv {
namespace {

class QuorcosmWindow : public test::ProgramTest {
protected:
    void SetUp() override
    {
        test::application();
        ProgramTest::SetUp();
        Symbology_effe();
    }
};

TEST_F(QuorcosmWindow, TypedValuesGoThroughTheRulesAndOkStores)
{
    mapview.draw_kind = 18;
    mapview.palette_number = 10; // an arrow
    ui.queue_form("Quorcosm", [](ModalForm& form) { form_view("Quorcosm")(form); });
    const bool shown = test::when_shown(
        "Quorcosm",
        [](QWidget* w) {
            EXPECT_EQ(w->windowTitle(), "Cartographic Cosmetics");
            EXPECT_EQ(w->findChild<QLabel*>("LBabout")->text(), "About Flow Symbology.....");
            auto* size = w->findChild<QLineEdit*>("Size");
            ASSERT_NE(size, nullptr);
            size->setText("40");
            Q_EMIT size->textEdited("40"); // as typing does
            EXPECT_EQ(size->text(), " 26");
            EXPECT_EQ(w->findChild<QScrollBar*>("HSBsize")->value(), 26);
            w->findChild<QScrollBar*>("HSbwidth")->setValue(3);
            EXPECT_EQ(w->findChild<QLineEdit*>("Wid")->text(), " 3");
            // The arc hides the head's "Proportional" and names the curvature.
            w->findChild<QRadioButton*>("Psymb(1)")->click();
            EXPECT_TRUE(w->findChild<QRadioButton*>("Psymb(1)")->isChecked());
            EXPECT_FALSE(w->findChild<QRadioButton*>("Psymb(2)")->isChecked());
            EXPECT_TRUE(w->findChild<QCheckBox*>("Prohead")->isHidden());
            EXPECT_EQ(w->findChild<QLabel*>("LbSize")->text(), "Maximum Curvature");
            EXPECT_FALSE(w->findChild<QLineEdit*>("Position")->isEnabled());
            w->findChild<QPushButton*>("Command2")->click();
        },
        &quorcosm_init);
    EXPECT_TRUE(shown);
    const std::size_t e = 2 * 32 + 10;
    EXPECT_EQ(mapview.symbology.symbol_shape[e], 1);
    EXPECT_EQ(mapview.symbology.head_size[e], 26.0f);
    EXPECT_EQ(mapview.symbology.symbol_size[e], 3);
}

} // namespace
} // namespace qv
