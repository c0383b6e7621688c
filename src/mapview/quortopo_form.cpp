// The QuorTopo form.
#include "mapview/quortopo_form.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

namespace qv {

namespace quortopo_form_detail {
namespace {

// Shows a QuorTopoForm as a modal dialog with one radio button per option. A toggled button writes
// straight into OptTopo, so the form is up to date when Ok runs CBok_Click. Cancel, Escape and the
// close box share reject(), which runs CBCancel_Click.
class QuorTopo : public QDialog {
public:
    explicit QuorTopo(QuorTopoForm& form, QWidget* parent = nullptr) : QDialog(parent), form_(form)
    {
        setObjectName("QuorTopo");
        setWindowTitle(QuorTopoForm::Caption);
        auto* layout = new QVBoxLayout(this);
        auto* frame = new QGroupBox("Topological elements", this);
        frame->setObjectName("Frame1");
        auto* grid = new QGridLayout(frame);
        // Left column 0, 1, 2, 5; right column 3, 4, 6.
        constexpr std::array<std::array<int, 2>, topo_options> place = {
            {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {3, 0}, {2, 1}}};
        for (int i = 0; i < topo_options; ++i) {
            const auto k = static_cast<std::size_t>(i);
            auto* option = new QRadioButton(QString::fromLatin1(topo_option_caption(i)), frame);
            option->setObjectName(QString("OptTopo(%1)").arg(i));
            // Set before the connection below, so the starting choice is not written back to the
            // form.
            option->setChecked(form.OptTopo[k]);
            option->setEnabled(form.OptTopo_enabled[k]);
            // Choosing another option fires twice, once for the button going off and once for the
            // one going on, which leaves a single true entry in OptTopo.
            connect(option, &QRadioButton::toggled, this, [this, k](bool on) { form_.OptTopo[k] = on; });
            grid->addWidget(option, place[k][0], place[k][1]);
        }
        layout->addWidget(frame);
        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton("&Ok", this);
        ok->setObjectName("CBok");
        ok->setDefault(true);
        auto* cancel = new QPushButton("&Cancel", this);
        cancel->setObjectName("CBCancel");
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        // accept() comes first so that this window is hidden before CBok_Click opens the symbology
        // picker or draws. exec() returns only after this handler has finished.
        connect(ok, &QPushButton::clicked, this, [this] {
            accept();
            form_.CBok_Click();
        });
        connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    }

private:
    // The close box and Escape.
    void reject() override
    {
        form_.CBCancel_Click();
        QDialog::reject();
    }
    QuorTopoForm& form_;
};

} // namespace
} // namespace quortopo_form_detail

std::unique_ptr<QDialog> quortopo_dialog(QuorTopoForm& form)
{
    return std::make_unique<quortopo_form_detail::QuorTopo>(form, QApplication::activeWindow());
}

namespace quortopo_form_detail {
namespace {
// The name must equal QuorTopoForm::form_name(), as the cast depends on it.
const bool quortopo_view_registered =
    register_form_view("QuorTopo", [](ModalForm& form) { quortopo_dialog(static_cast<QuorTopoForm&>(form))->exec(); });
} // namespace
} // namespace quortopo_form_detail

} // namespace qv
