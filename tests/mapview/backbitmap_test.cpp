// The background bitmap: the fit of four readings and its registration
// file read back under either separator, refused readings, the command
// from the menu with clicks on the map picture, Cancel keeping the old
// registration, and the painting of the registered part of the bitmap.
#include "mapview/backbitmap.h"

#include "mapfiles/loaders.h"
#include "mapfiles/state.h"
#include "mapview/mousetools.h"
#include "mapview_test_support.h"
#include "mapview/symbology.h"
#include "platform/files.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "workspace/hooks.h"

#include <QColor>

#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace qv {
namespace {

// Takes a scanned bitmap behind the map from typed readings to painted pixels. Readings become a
// BitmapRegistration through registration_fit; registration_text and registration_read carry it to
// and from an .fmr file; the menu command runs the whole chain on queued answers. backbitmap_set
// must load the active registration and its picture before backbitmap_effe paints. These steps
// share the global backbitmap, which the fixture resets. readings() fills the boxes in the order
// map anchor, bitmap anchor, map scaling point, bitmap scaling point, with "x / y" in each.
RegisterBoxes readings(const char* a, const char* b, const char* c, const char* d)
{
    RegisterBoxes boxes;
    boxes.text = {a, b, c, d};
    return boxes;
}

class BackBitmap : public test::ProgramTest {
protected:
    void SetUp() override
    {
        // The base fixture starts first and ends last, so the resets run inside its lifetime.
        // backbitmap and mousetools are globals: without the resets a registration or a half-done
        // measurement would carry over into the next test.
        ProgramTest::SetUp();
        backbitmap = BackBitmapState{};
        mousetools = MouseToolsState{};
        symbology_builtin_load();
    }
    void TearDown() override
    {
        backbitmap = BackBitmapState{};
        mousetools = MouseToolsState{};
        mapfiles.active_bitmap_file = "[None]";
        ProgramTest::TearDown();
    }
    // A 40 x 30 bitmap, red left half, blue right half; an area map and a view.
    std::string prepare()
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 20; ++x)
                image.setPixel(x, y, qRgb(255, 0, 0));
        const std::string bmp = workspace.file("scan.bmp");
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // compile in a method that returns a string.
        EXPECT_TRUE(image.save(QString::fromStdString(bmp), "BMP"));
        test::convert_regions(workspace, test::atoll);
        // The path has to be set before mapfile_load, and the map loaded before the view is
        // applied to it.
        mapfiles.map_file_path = workspace.file("regions.006");
        mapfile_load();
        EXPECT_EQ(test::apply_view(0, 0, 10, 10), ViewOutcome::applied);
        return bmp;
    }
};

TEST(RegistrationFit, FourReadingsGiveScalesAndOffsets)
{
    // Scale is the bitmap distance over the map distance: x (3760 - 1260) / (3000 - 1000) = 1.25,
    // y (3100 - 1100) / (6000 - 2000) = 0.5. The offset is what the scaled anchor lacks: x 1260 -
    // 1.25 * 1000 = 10, y 1100 - 0.5 * 2000 = 100. Blanks around the slash are optional.
    const auto fit = registration_fit(readings(" 1000 / 2000", " 1260 / 1100", "3000/6000", " 3760 / 3100"));
    ASSERT_TRUE(fit);
    EXPECT_FLOAT_EQ(fit->bitmap_x_scale, 1.25f);
    EXPECT_FLOAT_EQ(fit->bitmap_y_scale, 0.5f);
    EXPECT_FLOAT_EQ(fit->bitmap_x_offset, 10);
    EXPECT_FLOAT_EQ(fit->bitmap_y_offset, 100);
    const std::string text = registration_text(*fit, 4500, 6000);
    EXPECT_EQ(text.substr(0, 24), " 1.25\r\n 0.5\r\n 10\r\n 100\r\n") << text;
}

TEST_F(BackBitmap, RegistrationFileReadsBackUnderEitherSeparator)
{
    // The fractions are sums of powers of two, so they survive the trip through text exactly and
    // EXPECT_EQ can stand in for a float tolerance below.
    BitmapRegistration r{1.25f, 0.5f, 10, -100, 3.5f, 0.25f, 70, 0.125f};
    std::string text = registration_text(r, 4500, 6000);
    for (bool comma : {false, true}) {
        std::string written = text;
        if (comma)
            for (char& c : written)
                if (c == '.')
                    c = ',';
        const std::string path = workspace.file(comma ? "comma.fmr" : "point.fmr");
        test::write_file(path, written);
        int height = 0, width = 0;
        const BitmapRegistration back = registration_read(path, height, width);
        EXPECT_EQ(back.bitmap_y_scale, 0.5f) << written;
        EXPECT_EQ(back.bitmap_y_offset, -100) << written;
        EXPECT_EQ(back.registration_view_y_scale, 0.125f) << written;
        EXPECT_EQ(height, 4500);
        EXPECT_EQ(width, 6000);
    }
    test::write_file(workspace.file("short.fmr"), " 1\r\n 2\r\n");
    int height = 0, width = 0;
    EXPECT_ANY_THROW(registration_read(workspace.file("short.fmr"), height, width));

    // A line that is no number: at the window it reads as a typed text does;
    // an unattended run refuses it naming the line and the file.
    const std::string damaged = workspace.file("damaged.fmr");
    // "0x10" and "nan" are forms the C library's strtod would accept, and "1e39" lies beyond the
    // float range of about 3.4e38, so a plain conversion without further checks would not catch
    // them.
    for (const char* value : {"abc", "0x10", "nan", "1e39"}) {
        SCOPED_TRACE(value);
        std::string lines = text;
        lines.replace(lines.find("\r\n 10\r\n") + 2, 3, value);
        test::write_file(damaged, lines);
        shell.io_mode = io::interactive;
        EXPECT_NO_THROW(registration_read(damaged, height, width));
        shell.io_mode = io::batch_windowless;
        try {
            registration_read(damaged, height, width);
            ADD_FAILURE() << "read as a number";
        } catch (const RunError& e) {
            EXPECT_NE(e.description().find("Line 3 of " + damaged + " holds \"" + value + "\""), std::string::npos)
                << e.description();
        }
        shell.io_mode = io::interactive;
    }
}

TEST_F(BackBitmap, ReadingsThatDoNotFitAreRefusedNamingTheBox)
{
    // The second case lacks a y after the slash. In the last two the scaling point shares one
    // coordinate with the anchor, x = 1 and then y = 1, so the map distance on that axis is 0 and
    // no scale can be divided out.
    const struct {
        RegisterBoxes boxes;
        const char* named;
    } cases[] = {
        {readings("Not yet measured", "1 / 1", "2 / 3", "4 / 5"), "Anchor location in mapfile"},
        {readings("1 / 1", "1 / 1", "2 / 3", "4 /"), "Scaling location in bitmap"},
        {readings("1 / 1", "1 / 1", "1 / 3", "4 / 5"), "Scaling location in mapfile"},
        {readings("1 / 1", "1 / 1", "2 / 1", "4 / 5"), "Scaling location in mapfile"},
    };
    for (const auto& c : cases) {
        // Cleared per case, so that the count of one message belongs to this case alone.
        ui.clear_transcript();
        EXPECT_FALSE(registration_fit(c.boxes));
        ASSERT_EQ(ui.events(UiEvent::Kind::message).size(), 1u);
        EXPECT_NE(ui.events(UiEvent::Kind::message)[0].text.find(c.named), std::string::npos) << c.named;
    }
}

TEST_F(BackBitmap, ClicksRegisterOkWritesTheFileCancelKeepsTheOldRegistration)
{
    const std::string bmp = prepare();
    const BitmapRegistration old{2, 2, 0, 0, 1, 1, 1, 1};
    backbitmap.registration = old;

    ui.queue_file(bmp);
    // The handler is queued before the menu click, since it runs while the command has the form
    // open.
    ui.queue_form("Register", [](ModalForm& f) {
        auto& form = dynamic_cast<RegisterForm&>(f);
        form.CBRegOk_Click(); // nothing measured yet: refused, stays open
        EXPECT_TRUE(form.is_open());
        // Four clicks fill the four boxes in turn, and the selection comes back to 0. The points
        // differ in both x and y, which the fit needs: 10 against 200 in x, 5 against 100 in y.
        for (float x : {10.f, 100.f, 200.f, 300.f})
            Mapview_MouseDown(x, x / 2);
        EXPECT_EQ(form.boxes.selected, 0);
        form.CBRegOk_Click();
        EXPECT_FALSE(form.is_open());
    });
    menu_click(menu_position("MainDispBitm"));
    const std::string fmr = workspace.file("scan.fmr");
    ASSERT_TRUE(std::filesystem::exists(fmr));
    int height = 0, width = 0;
    const BitmapRegistration written = registration_read(fmr, height, width);
    EXPECT_FLOAT_EQ(written.bitmap_x_scale, backbitmap.registration.bitmap_x_scale);
    EXPECT_FLOAT_EQ(written.registration_view_x_scale, mapview.view_transform.view_x_scale);
    EXPECT_EQ(width, map_picture_width() * twips_per_pixel);
    EXPECT_EQ(mousetools.map_tool_state, MapToolState::measure);

    // Again, cancelled: the registration of the file stays in force.
    const BitmapRegistration now = backbitmap.registration;
    const std::string before = test::read_file(fmr);
    ui.queue_file(bmp);
    ui.queue_reply(reply::yes);
    ui.queue_form("Register", [](ModalForm& f) {
        // One click before Cancel leaves a partly measured form, which must reach neither the
        // registration nor the file.
        Mapview_MouseDown(5, 5);
        dynamic_cast<RegisterForm&>(f).CBRegCancel_Click();
    });
    menu_click(menu_position("MainDispBitm"));
    EXPECT_EQ(backbitmap.registration.bitmap_x_scale, now.bitmap_x_scale);
    EXPECT_EQ(test::read_file(fmr), before);
}

TEST_F(BackBitmap, IdentityFitInTheRegistrationViewCopiesTheTargetRectangle)
{
    const std::string bmp = prepare();
    const ViewTransform& t = mapview.view_transform;
    const std::string fmr = workspace.file("scan.fmr");
    // Scale 1 and offset 0, together with the very view now in force, make the mapping from target
    // to source the identity, hence the equal rectangles below.
    test::write_file(fmr,
                     registration_text({1, 1, 0, 0, t.view_x_offset, t.view_x_scale, t.view_y_offset, t.view_y_scale},
                                       map_picture_height() * twips_per_pixel, map_picture_width() * twips_per_pixel));
    mapfiles.active_bitmap_file = fmr;
    mapwindow::backbitmap_set();
    ASSERT_FALSE(backbitmap.stretched.isNull());
    mapwindow::backbitmap_effe();
    EXPECT_EQ(backbitmap.source, backbitmap.target);
    const QImage& picture = mapview.picture.image;
    // Sampling two pixels inside the corners keeps off the edge, and a red left beside a blue
    // right would show a mirrored picture.
    EXPECT_EQ(QColor(picture.pixel(backbitmap.target.left() + 2, backbitmap.target.top() + 2)), QColor(Qt::red));
    EXPECT_EQ(QColor(picture.pixel(backbitmap.target.right() - 2, backbitmap.target.top() + 2)), QColor(Qt::blue));

    // Without a registration the stretched bitmap sits at the top left.
    backbitmap.registration = {};
    // Wiped to white so that the red at the corner can come from the second painting alone.
    mapview.picture.image.fill(Qt::white);
    mapwindow::backbitmap_effe();
    EXPECT_EQ(QColor(mapview.picture.image.pixel(0, 0)), QColor(Qt::red));
}

// The picture beside a registration file, when it is no plain file, is
// refused at once naming it, never waited on; the registration stays unread.
TEST_F(BackBitmap, APictureThatIsNoPlainFileIsRefusedAtOnceNamingIt)
{
    const std::string fmr = workspace.file("scan.fmr"), bmp = workspace.file("scan.bmp");
    test::write_file(fmr, registration_text({1, 1, 0, 0, 0, 1, 0, 1}, 450, 600));
    const struct {
        const char* what;
        std::function<void()> plant;
    } plants[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(bmp.c_str(), 0600), 0); }},
        {"a device", [&] { std::filesystem::create_symlink("/dev/zero", bmp); }},
        {"a folder", [&] { std::filesystem::create_directory(bmp); }},
    };
    mapfiles.active_bitmap_file = fmr;
    for (const auto& plant : plants) {
        SCOPED_TRACE(plant.what);
        plant.plant();
        // Opening a FIFO without a writer blocks and /dev/zero has no end, so the read runs in a
        // child with a limit of 10. The messages are gathered inside the child and returned as
        // text; an empty result means the time ran out.
        const std::optional<std::string> said = test::in_child_within(10, [&] {
            mapwindow::backbitmap_set();
            std::string text;
            for (const auto& message : ui.events(UiEvent::Kind::message))
                text += message.text + "\n";
            return backbitmap.stretched.isNull() ? text : "a picture was read\n" + text;
        });
        ASSERT_TRUE(said) << "the read waited";
        EXPECT_NE(said->find(bmp + " is " + plant.what + ", not a plain file"), std::string::npos) << *said;
        // The three plants share one name, so it must be free before the next. For the symbolic
        // link remove_all deletes the link itself and not the device it points to.
        std::filesystem::remove_all(bmp);
    }
}

} // namespace
} // namespace qv
