// The QuorMIF form: the widgets over QuorMIFForm's view.
#include "convert/quormif.h"

#include "platform/codepage.h"
#include "platform/ui_driver.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>
#include <functional>

namespace qv {

namespace quormif_form_detail {
namespace {

// Lays the coordinate system form's view out as Qt widgets and redraws them after each choice.
// Radio buttons and combos call a form handler and then show_view(), so the form alone decides
// which slots are visible and what they hold. Typed parameters go to the form with each edit,
// without a redraw. Ok closes the dialog only when the form accepted the clause and closed itself;
// Cancel, Escape and the close box go through the form's cancel handler.
class QuorMIF : public QDialog {
public:
    QuorMIF(QuorMIFForm& form, QWidget* parent) : QDialog(parent), form_(form)
    {
        setObjectName("QuorMIF");
        setWindowTitle("Quorvan BNA to MapInfo conversion");
        QuorMIFView& v = form_.view();
        auto* layout = new QVBoxLayout(this);
        auto* info = new QGroupBox("File Information", this);
        auto* info_row = new QHBoxLayout(info);
        info_row->addWidget(new QLabel("Bna file:", info));
        info_row->addWidget(new QLabel(to_qstring(v.bna_name), info));
        layout->addWidget(info);
        auto* extent = new QGroupBox("Map Extent BNA file", this);
        auto* grid = new QGridLayout(extent);
        grid->addWidget(new QLabel("X-value", extent), 0, 1);
        grid->addWidget(new QLabel("Y-value", extent), 0, 2);
        grid->addWidget(new QLabel("Lower left", extent), 1, 0);
        grid->addWidget(new QLabel(to_qstring(v.xmin), extent), 1, 1);
        grid->addWidget(new QLabel(to_qstring(v.ymin), extent), 1, 2);
        grid->addWidget(new QLabel("Upper right", extent), 2, 0);
        grid->addWidget(new QLabel(to_qstring(v.xmax), extent), 2, 1);
        grid->addWidget(new QLabel(to_qstring(v.ymax), extent), 2, 2);
        layout->addWidget(extent);
        auto* modes = new QHBoxLayout;
        const std::array<const char*, 3> mode_captions = {"Longitude - Latitude", "Known Projection",
                                                          "Projection Unknown"};
        for (int i = 0; i < 3; ++i) {
            auto* option = new QRadioButton(mode_captions[static_cast<std::size_t>(i)], this);
            option->setObjectName(QString("Option1_%1").arg(i));
            option->setChecked(v.mode == i);
            // Clicked comes from the user and not from setChecked(), so setting the initial mode
            // above does not reset the view.
            connect(option, &QRadioButton::clicked, this, [this, i] {
                form_.Option1_Click(i);
                show_view();
            });
            modes->addWidget(option);
        }
        layout->addLayout(modes);

        auto* frame = new QGroupBox(" Projection parameters ", this);
        auto* params = new QGridLayout(frame);
        // Builds one of the four combos and ties it to its form handler, passed as a member
        // pointer. The helper captures by reference but runs only inside the constructor; the
        // connected lambda copies what it needs for later.
        const auto combo = [&](const char* name, const std::vector<std::string>& items, int row,
                               void (QuorMIFForm::*handler)(const std::string&)) {
            auto* box = new QComboBox(frame);
            box->setObjectName(name);
            // The first item means "no choice" and matches the text the view holds after a reset,
            // so show_view() can select it.
            box->addItem("?");
            for (const std::string& item : items)
                box->addItem(to_qstring(item));
            // Activated reports the user's picks only, so show_view() can set the combo's text
            // without calling the handler again.
            connect(box, &QComboBox::activated, this, [this, box, handler] {
                std::invoke(handler, form_, from_qstring(box->currentText()));
                show_view();
            });
            params->addWidget(box, row, 1);
            return box;
        };
        // The helper takes plain texts, so the items are drawn from the projection records first.
        std::vector<std::string> projections;
        for (const MifProjection& p : mif_projections())
            projections.push_back(p.item);
        for (int i = 0; i <= last_box; ++i) {
            labels_[static_cast<std::size_t>(i)] = new QLabel(mif_slot_captions[static_cast<std::size_t>(i)], frame);
            // Slots 0 to 2 keep their number as row, and boxes move down one: box 3 is in row 4,
            // below the blank row 3.
            params->addWidget(labels_[static_cast<std::size_t>(i)], i < 3 ? i : i + 1, 0);
        }
        projection_ = combo("cbxProjection", projections, 0, &QuorMIFForm::cbxProjection_Click);
        datum_ = combo("cbxDatum", mif_datums(), 1, &QuorMIFForm::cbxDatum_Click);
        // This combo shares row 1 with the datum combo. That works because at most one of them is
        // visible in any mode.
        latlon_ = combo("CbxLatLon", mif_latlon_datums(), 1, &QuorMIFForm::CbxLatLon_Click);
        units_ = combo("cbxMapunits", mif_units(), 2, &QuorMIFForm::cbxMapunits_Click);
        params->addWidget(new QLabel("", frame), 3, 0);
        for (int i = first_box; i <= last_box; ++i) {
            auto* edit = new QLineEdit(frame);
            edit->setObjectName(QString("TxtParam%1").arg(i));
            // textEdited is raised by typing and not by setText(), so the refresh in show_view()
            // is not sent back to the form.
            connect(edit, &QLineEdit::textEdited, this,
                    [this, i](const QString& text) { form_.TxtParam_Change(i, from_qstring(text)); });
            params->addWidget(edit, i + 1, 1);
            boxes_[static_cast<std::size_t>(i)] = edit;
        }
        layout->addWidget(frame);
        auto* warning = new QLabel("Warning: This conversion module has been developed specifically for converting BNA "
                                   "files that contain Flow data as exported by Quorvan. It may NOT work well with BNA "
                                   "data from other sources.",
                                   this);
        warning->setWordWrap(true);
        layout->addWidget(warning);
        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton("&Ok", this);
        ok->setObjectName("OK");
        auto* cancel = new QPushButton("&Cancel", this);
        cancel->setObjectName("Cancel");
        connect(ok, &QPushButton::clicked, this, [this] {
            form_.OK_Click();
            // A refused clause leaves the form open, and the dialog stays up for the missing or
            // wrong slot to be filled in.
            if (!form_.is_open())
                accept();
        });
        connect(cancel, &QPushButton::clicked, this, &QuorMIF::Cancel_Click);
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        // All labels, combos and boxes must exist by now, as this call touches every one of them.
        show_view();
    }

private:
    void Cancel_Click()
    {
        form_.Cancel_Click();
        // The base class is called by name because the override below leads back to this method.
        QDialog::reject();
    }
    void reject() override { Cancel_Click(); }

    // A hidden combo or box leaves its label reading "not applicable".
    void show_view()
    {
        const QuorMIFView& v = form_.view();
        const auto shown = [&](QComboBox* box, bool visible, const std::string& text) {
            box->setVisible(visible);
            // The combos are not editable, so the text takes effect only if it equals one of the
            // items.
            box->setCurrentText(to_qstring(text));
        };
        shown(projection_, v.projection_shown, v.projection);
        shown(datum_, v.datum_shown, v.datum);
        shown(latlon_, v.latlon_shown, v.latlon);
        shown(units_, v.units_shown, v.units);
        // The first three members are set and the others become false; the loop reads only those
        // three and takes the boxes from box_shown.
        const std::array<bool, last_box + 1> visible = {v.projection_shown, v.datum_shown || v.latlon_shown,
                                                        v.units_shown};
        for (int i = 0; i <= last_box; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const bool on = i < first_box ? visible[k] : v.box_shown[k];
            // The caption is rebuilt from the table each time, so the suffix neither piles up nor
            // lingers once the slot applies again.
            labels_[k]->setText(QString(mif_slot_captions[k]) + (on ? "" : "   not applicable"));
            if (i >= first_box) {
                boxes_[k]->setVisible(on);
                // Nothing typed is lost here, since each edit is already in the view. This is also
                // how values filled in by the form itself become visible.
                boxes_[k]->setText(to_qstring(v.box[k]));
            }
        }
    }

    // The form owns the state and must outlive the dialog.
    QuorMIFForm& form_;
    QComboBox *projection_ = nullptr, *datum_ = nullptr, *latlon_ = nullptr, *units_ = nullptr;
    std::array<QLabel*, last_box + 1> labels_{};
    std::array<QLineEdit*, last_box + 1> boxes_{};
};

// The name has to match QuorMIFForm's form_name(), on which the cast relies. The dialog lives on
// the stack, and exec() returns once it is closed.
const bool quormif_view_registered = register_form_view("QuorMIF", [](ModalForm& form) {
    QuorMIF dialog(static_cast<QuorMIFForm&>(form), QApplication::activeWindow());
    dialog.exec();
});

} // namespace
} // namespace quormif_form_detail

} // namespace qv
