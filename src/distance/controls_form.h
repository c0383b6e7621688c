// A dialog of widgets over a form's control map (FormControl by control
// name): each control is a widget named as the control, shown from the
// logic's state and read back into it before every handler. The dialogs of
// the distance and model commands are built on it.
#pragma once

#include "distance/quortabl.h"
#include "platform/codepage.h"
#include "platform/fieldbox_window.h"
#include "platform/ui_driver.h"

#include <QApplication>
#include <QButtonGroup>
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
#include <map>
#include <string>
#include <vector>

namespace qv::forms {

// A heading is a frame's caption over the controls that follow it.
enum class Kind { label, edit, combo, option, check, list, button, heading };

struct ControlDef {
    const char* name;
    Kind kind;
    const char* caption; // a label beside boxes, the text of buttons and options
    // Options of one group exclude each other; options without a group are
    // exclusive among all the dialog's ungrouped options.
    const char* group = nullptr;
    const char* tip = nullptr; // the hint shown over the control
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
            case Kind::label: {
                // A text the logic sets later (a field's range and sum)
                // wraps, rather than widening the dialog under the pointer.
                auto* label = new QLabel(this);
                label->setWordWrap(true);
                w = label;
                break;
            }
            case Kind::edit: w = new QLineEdit(this); break;
            case Kind::combo: {
                auto* combo = new QComboBox(this);
                field_box_make(*combo);
                w = combo;
                break;
            }
            case Kind::option: {
                auto* option = new QRadioButton(s.caption, this);
                if (s.group) {
                    QButtonGroup*& g = groups_[s.group];
                    if (!g)
                        g = new QButtonGroup(this);
                    g->addButton(option);
                }
                w = option;
                break;
            }
            case Kind::check: w = new QCheckBox(s.caption, this); break;
            case Kind::list: w = new QListWidget(this); break;
            case Kind::button:
                w = new QPushButton(s.caption, this);
                buttons->addWidget(w);
                break;
            case Kind::heading: {
                auto* heading = new QLabel(s.caption, this);
                QFont bold = heading->font();
                bold.setBold(true);
                heading->setFont(bold);
                w = heading;
                break;
            }
            }
            w->setObjectName(s.name);
            if (s.tip)
                w->setToolTip(s.tip);
            widgets_.push_back({s, w});
            if (s.kind == Kind::button)
                continue;
            if (s.kind == Kind::option || s.kind == Kind::check || s.kind == Kind::heading || !*s.caption)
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
                // A field left as the window closes (its list taking the
                // typed text) has nothing more to say to a closed form.
                if (!form_.is_open())
                    return;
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
            else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                // The box typed in is not rewritten under the cursor ("0." of
                // "0.5" would become "0.0"); it shows its handler's text once left.
                connect(edit, &QLineEdit::textEdited, this, [this, edit, run] {
                    typing_ = edit;
                    run();
                    typing_ = nullptr;
                });
                connect(edit, &QLineEdit::editingFinished, this, [edit, run] {
                    if (edit->isModified())
                        run();
                    edit->setModified(false);
                });
            }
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
            if (def.kind == Kind::heading)
                continue; // a frame's caption: no control of the form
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
        // While the logic's values are shown an option may be cleared with
        // none of its group set (a disabled pair), which exclusive groups
        // would refuse.
        for (auto& [name, group] : groups_)
            group->setExclusive(false);
        for (auto& [def, w] : widgets_)
            if (auto* option = qobject_cast<QRadioButton*>(w); option && !def.group)
                option->setAutoExclusive(false);
        show_values();
        for (auto& [name, group] : groups_)
            group->setExclusive(true);
        for (auto& [def, w] : widgets_)
            if (auto* option = qobject_cast<QRadioButton*>(w); option && !def.group)
                option->setAutoExclusive(true);
    }
    void show_values()
    {
        for (auto& [def, w] : widgets_) {
            if (def.kind == Kind::heading)
                continue;
            FormControl& c = controls_[def.name];
            w->setEnabled(c.enabled);
            w->setVisible(c.visible);
            if (!c.hint.empty())
                w->setToolTip(to_qstring(c.hint));
            if (auto* label = qobject_cast<QLabel*>(w)) {
                label->setText(to_qstring(c.text));
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                if (edit != typing_ && from_qstring(edit->text()) != c.text)
                    edit->setText(to_qstring(c.text));
            } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
                field_box_show(*combo, c.items, c.text);
            } else if (auto* list = qobject_cast<QListWidget*>(w)) {
                if (list->count() != static_cast<int>(c.items.size())) {
                    list->clear();
                    for (const std::string& item : c.items)
                        list->addItem(to_qstring(item));
                }
            } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable()) {
                button->setChecked(c.value);
                // An option or check box without a fixed caption shows the
                // text its logic gives it.
                if (!*def.caption && button->text() != to_qstring(c.text))
                    button->setText(to_qstring(c.text));
            }
        }
    }

    ModalForm& form_;
    std::map<std::string, FormControl>& controls_;
    std::vector<std::pair<ControlDef, QWidget*>> widgets_;
    std::map<std::string, QButtonGroup*> groups_;
    QLineEdit* typing_ = nullptr; // the box whose typing runs its handler now
};

} // namespace qv::forms
