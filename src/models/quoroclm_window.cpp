// The widgets of the calibration window `QuorOCLM`: the report list in a
// fixed-pitch font, the Abort/Save, OK and Finish/Print buttons and the
// progress bar, refreshed from the window's logic while the run yields.
#include "models/oclm.h"
#include "platform/busy_yield.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qv {

namespace quoroclm_window_detail {
namespace {

class OclmDialog : public QDialog {
public:
    explicit OclmDialog(QuorOCLMForm& form) : QDialog(QApplication::activeWindow()), form_(form)
    {
        setObjectName("QuorOCLM");
        resize(545, 388);
        auto* layout = new QVBoxLayout(this);
        list_ = new QListWidget(this);
        list_->setObjectName("List1");
        list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        layout->addWidget(list_);
        auto* row = new QHBoxLayout;
        progress_ = new QProgressBar(this);
        progress_->setObjectName("ProgressBar1");
        progress_->setRange(0, 100);
        row->addWidget(progress_);
        finish_ = new QPushButton(this);
        finish_->setObjectName("Finish");
        cancel_ = new QPushButton(this);
        cancel_->setObjectName("Cancel");
        ok_ = new QPushButton(this);
        ok_->setObjectName("OK");
        for (QPushButton* b : {finish_, cancel_, ok_})
            row->addWidget(b);
        layout->addLayout(row);
        connect(cancel_, &QPushButton::clicked, this, [this] { act([this] { form_.Cancel_Click(); }); });
        connect(ok_, &QPushButton::clicked, this, [this] { act([this] { form_.OK_Click(); }); });
        connect(finish_, &QPushButton::clicked, this, [this] { act([this] { form_.Finish_Click(); }); });
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { show_state(); });
        timer->start(100);
        // The run starts once the window is on screen.
        QTimer::singleShot(0, this, [this] { act([this] { form_.Form_Activate(); }); });
        form_.view_update = [this] { show_state(); };
        // Its Abort, OK, Finish and close box serve the run while it yields.
        busy_input_open(this);
        show_state();
    }
    ~OclmDialog() override { form_.view_update = nullptr; }

    void reject() override
    {
        // While the run goes on the close box aborts it; the window closes
        // once the run has ended and OK is taken.
        act([this] { form_.close_box(); });
    }

private:
    template <class F> void act(F handler)
    {
        handler();
        show_state();
        if (!form_.is_open())
            accept();
    }

    void show_state()
    {
        setWindowTitle(to_qstring(form_.caption));
        // The list is the report as it stands: a run that starts anew
        // replaces the lines of the run before, however many they were.
        const auto& lines = form_.List1();
        while (list_->count() > static_cast<int>(lines.size()))
            delete list_->takeItem(list_->count() - 1);
        for (int k = 0; k < static_cast<int>(lines.size()); ++k) {
            const QString line = to_qstring(lines[static_cast<std::size_t>(k)]);
            if (k == list_->count())
                list_->addItem(line);
            else if (list_->item(k)->text() != line)
                list_->item(k)->setText(line);
        }
        if (list_->count() > 0)
            list_->scrollToItem(list_->item(list_->count() - 1));
        cancel_->setText(to_qstring(form_.cancel_caption));
        cancel_->setEnabled(form_.cancel_enabled);
        ok_->setText(to_qstring(form_.ok_caption));
        ok_->setVisible(form_.ok_visible);
        finish_->setText(to_qstring(form_.finish_caption));
        finish_->setVisible(form_.finish_visible);
        progress_->setVisible(form_.progress_visible);
        progress_->setValue(form_.progress_value);
    }

    QuorOCLMForm& form_;
    QListWidget* list_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    QPushButton* ok_;
    QPushButton* finish_;
};

void quoroclm_view(ModalForm& base)
{
    OclmDialog d(static_cast<QuorOCLMForm&>(base));
    d.exec();
}

const bool quoroclm_registered = register_form_view("QuorOCLM", &quoroclm_view);

} // namespace
} // namespace quoroclm_window_detail

} // namespace qv
