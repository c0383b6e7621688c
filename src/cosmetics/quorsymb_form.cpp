// The Quorsymb window: the title, the grid of 32 class pictures in Symbox
// and the Done button over the picker's logic. The window runs in a local
// event loop rather than exec(), so that it can be hidden while the editor
// or a drawing runs and shown again without ending the modal session.
#include "cosmetics/quorsymb.h"

#include "mapview/samples.h"
#include "platform/codepage.h"
#include "platform/ui_driver.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QAbstractButton>
#include <QImage>
#include <QPainter>
#include <QMainWindow>
#include <QPushButton>

#include <array>

namespace qv {

namespace quorsymb_form_detail {
namespace {

int pixels(int twips)
{
    return twips / 15;
}

// A class picture: the sample image, drawn as it is, that takes clicks.
class SymbolPictureBox : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    void set_image(const QImage& image)
    {
        image_ = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (!image_.isNull())
            painter.drawImage(rect(), image_);
    }

private:
    QImage image_;
};

class Quorsymb : public QDialog {
public:
    explicit Quorsymb(QuorsymbForm& form, QWidget* parent = nullptr) : QDialog(parent), form_(form)
    {
        setObjectName("Quorsymb");
        setWindowModality(Qt::ApplicationModal);
        setWindowTitle(to_qstring(form.caption));
        auto* title = new QLabel(to_qstring(form.Title), this);
        title->setObjectName("Title");
        title->setGeometry(pixels(120), pixels(120), pixels(2415), pixels(255));
        using namespace quorsymb_design;
        auto* symbox = new QFrame(this);
        symbox->setObjectName("Symbox");
        symbox->setFrameShape(QFrame::Box);
        symbox->setGeometry(pixels(120), pixels(360), pixels(symbox_width), pixels(symbox_height));
        for (int i = 0; i < 32; ++i) {
            auto* picture = new SymbolPictureBox(symbox);
            picture->setObjectName(QString("symbpict%1").arg(i));
            const SymbolPicture& p = form.symbpict[static_cast<std::size_t>(i)];
            picture->setGeometry(pixels(p.left), pixels(p.top), pixels(symbpict_width), pixels(symbpict_height));
            connect(picture, &QAbstractButton::clicked, this, [this, i] { symbpict_Click(i); });
            pictures_[static_cast<std::size_t>(i)] = picture;
        }
        done_ = new QPushButton(to_qstring(form.Done), this);
        done_->setObjectName("Done");
        done_->setGeometry(pixels(2040), pixels(5040), pixels(1095), pixels(375));
        connect(done_, &QPushButton::clicked, this, [this] {
            form_.Done_Click();
            finish();
        });
        setFixedSize(pixels(3255), pixels(5535));
        // Placed over the main window's map area, below its menu bar.
        if (parent) {
            const QWidget* area = parent;
            if (const auto* main = qobject_cast<const QMainWindow*>(parent); main && main->centralWidget())
                area = main->centralWidget();
            move(area->mapToGlobal(QPoint(pixels(form.left), pixels(form.top))));
        }
        show_state();
    }

    // Shows the window until the form closes.
    void run()
    {
        show();
        if (form_.is_open())
            loop_.exec();
    }

private:
    void symbpict_Click(int index)
    {
        // The picker is out of view while the editor or the drawing runs.
        hide();
        form_.symbpict_Click(index);
        if (!form_.is_open())
            return finish();
        show_state();
        show();
    }
    void reject() override
    {
        form_.close_box();
        finish();
    }
    void finish()
    {
        hide();
        loop_.quit();
    }
    void show_state()
    {
        done_->setVisible(form_.done_visible);
        for (std::size_t i = 0; i < pictures_.size(); ++i) {
            const SymbolPicture& p = form_.symbpict[i];
            pictures_[i]->setVisible(p.visible);
            pictures_[i]->setEnabled(p.enabled);
            pictures_[i]->set_image(p.cleared ? QImage() : symbol_samples.pictures[i]);
        }
    }

    QuorsymbForm& form_;
    std::array<SymbolPictureBox*, 32> pictures_{};
    QPushButton* done_ = nullptr;
    QEventLoop loop_;
};

const bool quorsymb_view_registered = register_form_view("Quorsymb", [](ModalForm& form) {
    Quorsymb window(static_cast<QuorsymbForm&>(form), QApplication::activeWindow());
    window.run();
});

} // namespace
} // namespace quorsymb_form_detail

} // namespace qv
