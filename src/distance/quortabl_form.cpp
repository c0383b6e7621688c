// The widgets of the distance dialogs `Quortabl`, `QuorOfRoad` and
// `Quorintr`: each control is a widget named as the control, shown from the
// logic's control state and read back into it before every handler.
#include "distance/overintraz.h"
#include "distance/quortabl.h"
#include "platform/codepage.h"
#include "platform/ui_driver.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace qv {

namespace {

enum class Kind { label, edit, combo, option, check, list, button };

struct ControlDef {
    const char* name;
    Kind kind;
    const char* caption; // a label beside boxes, the text of buttons and options
};

// A dialog over a form's control map. Handlers run with the widgets' values
// taken into the map first; afterwards every widget shows the map again and
// the dialog closes when the form did.
class ControlDialog : public QDialog {
public:
    ControlDialog(ModalForm& form, std::map<std::string, FormControl>& controls, const std::string& title,
                  const std::vector<ControlDef>& defs)
        : QDialog(QApplication::activeWindow()), form_(form), controls_(controls)
    {
        setObjectName(to_qstring(form.form_name()));
        setWindowTitle(to_qstring(title));
        auto* layout = new QFormLayout(this);
        auto* buttons = new QHBoxLayout;
        for (const ControlDef& s : defs) {
            QWidget* w = nullptr;
            switch (s.kind) {
            case Kind::label: w = new QLabel(this); break;
            case Kind::edit: w = new QLineEdit(this); break;
            case Kind::combo: {
                auto* combo = new QComboBox(this);
                combo->setEditable(true);
                w = combo;
                break;
            }
            case Kind::option: w = new QRadioButton(s.caption, this); break;
            case Kind::check: w = new QCheckBox(s.caption, this); break;
            case Kind::list: w = new QListWidget(this); break;
            case Kind::button:
                w = new QPushButton(s.caption, this);
                buttons->addWidget(w);
                break;
            }
            w->setObjectName(s.name);
            widgets_.push_back({s, w});
            if (s.kind == Kind::button)
                continue;
            if (s.kind == Kind::option || s.kind == Kind::check || !*s.caption)
                layout->addRow(w);
            else
                layout->addRow(s.caption, w);
        }
        layout->addRow(buttons);
        show_state();
    }

    // Connects a button, option or check box to a handler of the form.
    void on(const char* name, std::function<void()> handler)
    {
        for (auto& [def, w] : widgets_) {
            if (std::string(def.name) != name)
                continue;
            const auto run = [this, handler] {
                take_state();
                handler();
                show_state();
                if (!form_.is_open())
                    accept();
            };
            if (auto* button = qobject_cast<QAbstractButton*>(w))
                connect(button, &QAbstractButton::clicked, this, run);
            else if (auto* combo = qobject_cast<QComboBox*>(w))
                connect(combo, &QComboBox::textActivated, this, run);
            else if (auto* edit = qobject_cast<QLineEdit*>(w))
                connect(edit, &QLineEdit::textEdited, this, run);
        }
    }

    void reject() override
    {
        if (form_.is_open())
            form_.close_box();
        QDialog::reject();
    }

    std::function<void(const std::string&, QWidget*)> on_take;

private:
    void take_state()
    {
        for (auto& [def, w] : widgets_) {
            FormControl& c = controls_[def.name];
            if (auto* edit = qobject_cast<QLineEdit*>(w))
                c.text = from_qstring(edit->text());
            else if (auto* combo = qobject_cast<QComboBox*>(w))
                c.text = from_qstring(combo->currentText());
            else if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable())
                c.value = button->isChecked();
            if (on_take)
                on_take(def.name, w);
        }
    }
    void show_state()
    {
        for (auto& [def, w] : widgets_) {
            FormControl& c = controls_[def.name];
            w->setEnabled(c.enabled);
            w->setVisible(c.visible);
            if (auto* label = qobject_cast<QLabel*>(w)) {
                label->setText(to_qstring(c.text));
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                if (from_qstring(edit->text()) != c.text)
                    edit->setText(to_qstring(c.text));
            } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
                combo->clear();
                for (const std::string& item : c.items)
                    combo->addItem(to_qstring(item));
                combo->setCurrentText(to_qstring(c.text));
            } else if (auto* list = qobject_cast<QListWidget*>(w)) {
                if (list->count() != static_cast<int>(c.items.size())) {
                    list->clear();
                    for (const std::string& item : c.items)
                        list->addItem(to_qstring(item));
                }
            } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable()) {
                button->setChecked(c.value);
            }
        }
    }

    ModalForm& form_;
    std::map<std::string, FormControl>& controls_;
    std::vector<std::pair<ControlDef, QWidget*>> widgets_;
};

void quortabl_view(ModalForm& base)
{
    auto& f = static_cast<QuortablForm&>(base);
    ControlDialog d(f, f.controls, f.caption.empty() ? "Distance matrix creation" : f.caption,
                    {{"Netinfo", Kind::label, ""},
                     {"Database", Kind::label, ""},
                     {"Focus", Kind::label, ""},
                     {"Option1_1", Kind::option, "Origins"},
                     {"Rowinfo", Kind::label, ""},
                     {"Option1_0", Kind::option, "Destinations"},
                     {"Colinfo", Kind::label, ""},
                     {"Flows", Kind::label, ""},
                     {"dbase", Kind::option, "dbase flow file"},
                     {"qv013", Kind::option, "quorvan *.013 flow file"},
                     {"Node", Kind::option, "Nodes"},
                     {"OBline", Kind::option, "Lines"},
                     {"OByes", Kind::option, "Distinction between direction: Yes"},
                     {"OBno", Kind::option, "No"},
                     {"CBXImpOutAttr", Kind::combo, "Impedance (out) Attribute:"},
                     {"CBXImpHomeAttr", Kind::combo, "Impedance (home) Attribute:"},
                     {"CBXAccAttr", Kind::combo, "Access Attribute:"},
                     {"Check_part", Kind::check, "Assign flows starting or ending halfway to full line segment"},
                     {"Inmult", Kind::edit, "Conversion Factor (map units to impedance units):"},
                     {"CBassist", Kind::button, "&Assist"},
                     {"Inshort", Kind::edit, "Shortest Distance (in impedance units):"},
                     {"AttrUnit", Kind::combo, "Impedance Unit:"},
                     {"OK", Kind::button, "&OK"},
                     {"Cancel", Kind::button, "&Cancel"}});
    d.on("OBline", [&] { f.OBline_Click(); });
    d.on("Node", [&] { f.Node_Click(); });
    d.on("OByes", [&] { f.OByes_Click(); });
    d.on("OBno", [&] { f.OBno_Click(); });
    d.on("CBassist", [&] { f.CBassist_Click(); });
    d.on("OK", [&] { f.OK_Click(); });
    d.on("Cancel", [&] { f.Cancel_Click(); });
    d.exec();
}

void quorofroad_view(ModalForm& base)
{
    auto& f = static_cast<QuorOfRoadForm&>(base);
    ControlDialog d(f, f.controls, "Conversion Factor Calculation",
                    {{"AttrFld", Kind::label, "Attribute Field:"},
                     {"AttrUnit", Kind::label, "Unit:"},
                     {"Crow", Kind::edit, "Parameter:"},
                     {"Speed", Kind::edit, "Speed:"},
                     {"DistUnit", Kind::combo, "Distance Unit:"},
                     {"TimeUnit", Kind::combo, "Time Unit:"},
                     {"Kmph", Kind::label, ""},
                     {"mfact", Kind::label, "Conversion Factor:"},
                     {"MapUnit", Kind::combo, "Measurement Unit:"},
                     {"ViewList", Kind::list, "Current view parameters derived from:"},
                     {"XMin", Kind::label, "Lower Left X:"},
                     {"YMin", Kind::label, "Lower Left Y:"},
                     {"XMax", Kind::label, "Upper Right X:"},
                     {"YMax", Kind::label, "Upper Right Y:"},
                     {"CbOK", Kind::button, "&OK"},
                     {"CbCancel", Kind::button, "&Cancel"}});
    d.on("Crow", [&] { f.Crow_Change(); });
    d.on("Speed", [&] { f.Speed_Change(); });
    d.on("DistUnit", [&] { f.DistUnit_Click(); });
    d.on("TimeUnit", [&] { f.TimeUnit_Click(); });
    d.on("CbOK", [&] { f.CbOK_Click(); });
    d.on("CbCancel", [&] { f.CbCancel_Click(); });
    d.exec();
}

void quorintr_view(ModalForm& base)
{
    auto& f = static_cast<QuorintrForm&>(base);
    ControlDialog d(f, f.controls, f.caption.empty() ? "Intrazonal Distance Substitution" : f.caption,
                    {{"Disttab", Kind::label, "Distance Table:"},
                     {"DBFile", Kind::label, "DBF File:"},
                     {"Option1", Kind::option, "Field from DBF file"},
                     {"Option2", Kind::option, "Constant"},
                     {"fieldlist", Kind::list, "Select Field Box"},
                     {"TbxConstant", Kind::edit, "Constant Entry Box"},
                     {"HelpText", Kind::label, ""},
                     {"OK", Kind::button, "&Ok"},
                     {"Cancel", Kind::button, "&Cancel"}});
    d.on_take = [&f](const std::string& name, QWidget* w) {
        if (name == "fieldlist")
            f.field_index = static_cast<QListWidget*>(w)->currentRow();
    };
    d.on("Option1", [&] { f.Option1_Click(); });
    d.on("Option2", [&] { f.Option2_Click(); });
    d.on("OK", [&] { f.OK_Click(); });
    d.on("Cancel", [&] { f.Cancel_Click(); });
    d.exec();
}

const bool quortabl_registered = register_form_view("Quortabl", &quortabl_view);
const bool quorofroad_registered = register_form_view("QuorOfRoad", &quorofroad_view);
const bool quorintr_registered = register_form_view("Quorintr", &quorintr_view);

} // namespace

} // namespace qv
