// The field box: its keys and how it shows its logic's entries and text.
#include "platform/fieldbox_window.h"

#include "platform/codepage.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace qv {

namespace fieldbox_detail {
namespace {

// Home and End, which the box's text field would keep for its cursor.
class EndKeys final : public QObject {
public:
    // The box is the filter's parent and deletes it, so the filter needs no other owner.
    explicit EndKeys(QComboBox& box) : QObject(&box), box_(box) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<const QKeyEvent*>(event);
        // With a modifier, such as Shift+Home to select text, or with an empty list, the key goes
        // on to the text field.
        if ((key->key() != Qt::Key_Home && key->key() != Qt::Key_End) || key->modifiers() != Qt::NoModifier ||
            box_.count() == 0)
            return QObject::eventFilter(watched, event);
        const int index = key->key() == Qt::Key_Home ? first_enabled(0, 1) : first_enabled(box_.count() - 1, -1);
        // With no entry that can be chosen (-1), or with the end entry already current, nothing is
        // signalled, yet the key is still consumed.
        if (index >= 0 && index != box_.currentIndex()) {
            box_.setCurrentIndex(index);
            // setCurrentIndex does not emit these two, which Qt keeps for a user's choice, so they
            // are sent by hand after the index has moved.
            Q_EMIT box_.activated(index);
            Q_EMIT box_.textActivated(box_.itemText(index));
        }
        return true;
    }

private:
    // The first entry from `from` on, in steps of `step`, that can be chosen.
    int first_enabled(int from, int step) const
    {
        // Both bounds are tested because the step may be 1 or -1.
        for (int k = from; k >= 0 && k < box_.count(); k += step)
            if (box_.model()->flags(box_.model()->index(k, box_.modelColumn())) & Qt::ItemIsEnabled)
                return k;
        return -1;
    }

    QComboBox& box_;
};

bool same_entries(const QComboBox& box, const std::vector<std::string>& entries)
{
    // Order and letter case count as well; equal sizes keep the index below within `entries`.
    if (box.count() != static_cast<int>(entries.size()))
        return false;
    for (int k = 0; k < box.count(); ++k)
        if (box.itemText(k) != to_qstring(entries[static_cast<std::size_t>(k)]))
            return false;
    return true;
}

} // namespace
} // namespace fieldbox_detail

void field_box_make(QComboBox& box)
{
    // Comes first: a combo box has no line edit until it is editable.
    box.setEditable(true);
    box.setInsertPolicy(QComboBox::NoInsert);
    auto* keys = new fieldbox_detail::EndKeys(box);
    // The filter sits on the box and on its line edit, so it sees the key whichever of them gets
    // it first.
    box.installEventFilter(keys);
    if (QLineEdit* edit = box.lineEdit())
        edit->installEventFilter(keys);
}

void field_box_show(QComboBox& box, const std::vector<std::string>& entries, const std::string& text)
{
    const QSignalBlocker quiet(box);
    // An unchanged list is left alone rather than rebuilt.
    if (!fieldbox_detail::same_entries(box, entries)) {
        box.clear();
        for (const std::string& entry : entries)
            box.addItem(to_qstring(entry));
    }
    const QString shown = to_qstring(text);
    int current = -1;
    // The first match wins; a blank text matches nothing, even an entry that is blank itself.
    for (int k = 0; k < box.count() && current < 0; ++k)
        if (!shown.trimmed().isEmpty() && box.itemText(k).trimmed() == shown.trimmed())
            current = k;
    box.setCurrentIndex(current);
    // Must follow setCurrentIndex, which puts the entry's own text, or none for -1, in the field.
    // For " ROAD" the entry "ROAD" becomes current and the field then gets its leading blank back.
    if (box.isEditable() && box.currentText() != shown)
        box.setEditText(shown);
}

} // namespace qv
