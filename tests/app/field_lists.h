// The field lists of the dialogs as the window tests drive them: a region
// project whose table holds five weights W1..W5, a field chosen with one
// click, the field a list shows and what its dialog shows of it.
#pragma once

#include "main_road.h"

#include "platform/busy_yield.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace qv::window_road {

// Runs `steps` once no command is at work behind `dialog`: a test's steps
// that ran inside a yield would call a handler there, as no person can.
inline void when_idle(QWidget* dialog, std::function<void()> steps)
{
    auto* poll = new QTimer(dialog);
    QObject::connect(poll, &QTimer::timeout, dialog, [poll, steps = std::move(steps)] {
        if (busy_yielding())
            return;
        poll->stop();
        poll->deleteLater();
        steps();
    });
    poll->start(10);
}

// The name of the field a list or combo box shows as chosen.
inline QString field_shown(QWidget* list)
{
    if (auto* combo = qobject_cast<QComboBox*>(list))
        return combo->currentText();
    if (auto* items = qobject_cast<QListWidget*>(list))
        return items->currentItem() ? items->currentItem()->text() : QString();
    return {};
}

// The row `row` of a list or combo box chosen as one click does.
inline void field_choose(QWidget* list, int row)
{
    if (auto* combo = qobject_cast<QComboBox*>(list)) {
        combo->setCurrentIndex(row);
        Q_EMIT combo->activated(row);
        Q_EMIT combo->textActivated(combo->currentText());
    } else if (auto* items = qobject_cast<QListWidget*>(list); items && items->item(row)) {
        items->scrollToItem(items->item(row));
        QTest::mouseClick(items->viewport(), Qt::LeftButton, Qt::NoModifier,
                          items->visualItemRect(items->item(row)).center());
    }
}

// The statistics a dialog shows of its loaded field: the texts of its
// labels and the tips of its boxes, as named.
inline std::string statistics_shown(QWidget* dialog, const std::vector<const char*>& names)
{
    std::string shown;
    for (const char* name : names) {
        auto* control = dialog->findChild<QWidget*>(name);
        if (!control) {
            ADD_FAILURE() << "no " << name << " in " << test::dialog_words(dialog);
            continue;
        }
        const auto* label = qobject_cast<QLabel*>(control);
        shown += (label ? label->text() : control->toolTip()).toStdString() + "|";
    }
    return shown;
}

// The region's table with five weights beside its own fields, each of
// another range, so that one field's statistics are never another's.
inline void weights_add(const fs::path& table)
{
    std::vector<std::vector<dbase::Value>> rows;
    {
        const dbase::Table region(table.string());
        for (std::int32_t k = 0; k < region.record_count(); ++k) {
            std::vector<dbase::Value> row;
            for (int f = 0; f < 4; ++f)
                row.push_back(region.value(k, f));
            rows.push_back(std::move(row));
        }
    }
    std::vector<dbase::Field> fields = {dbase::character_field("LABEL", 32), dbase::character_field("XCOORD", 13),
                                        dbase::character_field("YCOORD", 13), dbase::character_field("SIZE", 16)};
    for (int w = 1; w <= 5; ++w)
        fields.push_back(dbase::numeric_field("W" + std::to_string(w), 10, 3));
    dbase::TableWriter writer(table.string(), fields);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        std::vector<dbase::Value> row = rows[k];
        for (int w = 1; w <= 5; ++w)
            row.emplace_back(std::pow(10.0, w - 1) * static_cast<double>((k * 7) % rows.size() + w));
        writer.append(row);
    }
    writer.commit();
}

// The sample's region as its project, as `region_project` makes it, with
// the weights in its table: map, origins, destinations, an airline table
// and a Full log.
inline void weighted_region_project(test::WindowDriver& d, const fs::path& folder, const char* log)
{
    region_project(d, log, [&folder] { weights_add(folder / "REGION01.DBF"); });
}

// The row of `field` in a list or combo box, or -1.
inline int row_of(QWidget* list, const QString& field)
{
    if (auto* combo = qobject_cast<QComboBox*>(list)) {
        for (int k = 0; k < combo->count(); ++k)
            if (combo->itemText(k).trimmed() == field.trimmed())
                return k;
    } else if (auto* items = qobject_cast<QListWidget*>(list)) {
        for (int k = 0; k < items->count(); ++k)
            if (items->item(k)->text().trimmed() == field.trimmed())
                return k;
    }
    return -1;
}

} // namespace qv::window_road
