// Location profiles: the share of the other side's weight in each of 40
// distance classes from one location, and its cumulative form with the
// proximity coefficient of a capacity; the command that shows them one
// location after another in the selection dialog `QuorLPsel` and the
// display window `Quorlocprof` (widgets in quorlpsel_form.cpp and
// quorlocprof_window.cpp).
#pragma once

#include "platform/ui_driver.h"
#include "tables/state.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

using DistanceClasses = std::array<float, 41>; // classes 1..40; 0 stays 0

// Percentages of `total` per class of distance up to `diameter`, for
// locations j with distance distances[j] and weight weights[j]. A negative
// distance (no connection) leaves the location out; a diameter of 0 puts
// every location into class 1.
DistanceClasses location_classes(const std::vector<float>& distances, const std::vector<double>& weights, double total,
                                 float diameter);

// Cumulates classes 1..40 in place and returns the proximity coefficient
// of `capacity`: 100 when it is reached in the first class, negative when
// never; nothing when the total weight or the capacity is 0.
std::optional<float> freq_distrib(DistanceClasses& classes, double total_weight, float capacity);

inline constexpr const char* undefined_object = "[Undefined]";

// The display window: its labels and the two charts of 40 classes each
// (the shares and their cumulative form, on a fixed scale of 0 to 100).
class QuorlocprofForm : public ModalForm {
public:
    std::string form_name() const override { return "Quorlocprof"; }
    // The close box hides the window as Next does.
    void close_box() override { CBnext_Click(); }
    void CBnext_Click() { close(); }
    void CBdone_Click();
    void CBprint_Click();
    void CBsave_Click();

    std::string caption = "Location Profile Display";
    std::array<std::string, 6> Label1{}; // 0 the profile's title, 5 the index line
    std::string axis_title1;             // the series name, in capitals
    std::string axis_title2;             // "CUMULATIVE " + the series name
    std::vector<double> MSChart1;        // share of each class, 1..40
    std::vector<double> MSChart2;        // cumulative share of each class
    bool done = false;                   // left by "&Done"
    int capture_index = -1;              // the shown window among the capturable ones
};

class CentreLists;

// The selection dialog: an attribute of the profiled table, an object by
// its value of that attribute, and OK to compute and show its profile.
// The object list holds every record ("[Null]" for a Null), so that its
// position is the record number.
class QuorLPselForm : public ModalForm {
public:
    QuorLPselForm();
    ~QuorLPselForm() override;
    std::string form_name() const override { return "QuorLPsel"; }
    void close_box() override { CbCancel_Click(); }
    void CBXselattr_Click(int index);
    void cbxselobj_update();
    void CbOK_Click();
    void CbCancel_Click();

    std::string caption = "Profile Selection";
    std::string Label1; // "Destination File: ", "Origin File: " or "Data File: " + the file name
    ListControl CBXselattr;
    ListControl CBXselobj;
    // The display window as prepared, shown afresh for each profile, and
    // the one shown last.
    QuorlocprofForm prepared;
    QuorlocprofForm shown;
    std::int32_t object_number = 0; // of the last profile

private:
    std::unique_ptr<CentreLists> lists_; // opened by the first profile
};

// The executor of "&Location Profiles (Individual)": prepares both windows
// on the centre table and shows the selection dialog. Without a display
// (an unattended replay) it shows nothing and says so in the report.
void locaprof_effe();

} // namespace qv
