/*
 * Shows web pages in one modeless window with an address box, toolbar and history. Links, typed
 * addresses, Home and Search go through navigate(), which records the address; Back, Forward and
 * Refresh call load() directly and leave the list alone. load() starts the request, and loaded()
 * shows the answer when the reply finishes. reply_ marks the current request: Busy() and the
 * caption timer depend on it, and answers of replaced requests are dropped by comparing with it.
 */
#include "shell/browser_window.h"

#include "platform/codepage.h"
#include "shell/about.h"
#include "shell/browser.h"
#include "shell/state.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace qv {

namespace browser_window_detail {
namespace {

// The one open window, set by the constructor and cleared by the destructor; it does not own the
// window.
frmBrowser* live = nullptr;

// Filled during static initialisation, so the menu command can open the window without knowing its
// class. An open window is only brought to the front: Form_Load runs for a new one alone, so the
// page being read stays.
const bool show_filled = browser_show_hook().fill([] {
    frmBrowser* window = frmBrowser::open_window();
    if (!window) {
        window = new frmBrowser;
        // Closing deletes the window, and its destructor clears the live pointer, so the next call
        // builds a new one.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->Form_Load();
    }
    window->show();
    window->raise();
    window->activateWindow();
});

std::string search_page()
{
    return std::string(maker_web_site) + "search";
}

} // namespace
} // namespace browser_window_detail

frmBrowser::frmBrowser()
{
    browser_window_detail::live = this;
    setObjectName("frmBrowser");
    setWindowTitle(QString::fromLatin1(product_name) + " Online");
    resize(720, 540);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    tbToolBar_ = new QToolBar(this);
    tbToolBar_->setObjectName("tbToolBar");
    const struct {
        const char* key;
        QStyle::StandardPixmap icon;
    } buttons[] = {
        {"Back", QStyle::SP_ArrowBack},
        {"Forward", QStyle::SP_ArrowForward},
        {"Refresh", QStyle::SP_BrowserReload},
        {"Home", QStyle::SP_DirHomeIcon},
        {"Search", QStyle::SP_FileDialogContentsView},
        {"Stop", QStyle::SP_BrowserStop},
    };
    for (const auto& button : buttons) {
        QAction* action = tbToolBar_->addAction(style()->standardIcon(button.icon), button.key);
        action->setObjectName(button.key);
        const std::string key = button.key;
        connect(action, &QAction::triggered, this, [this, key] { tbToolBar_ButtonClick(key); });
    }
    tbToolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    layout->addWidget(tbToolBar_);
    picAddress_ = new QWidget(this);
    picAddress_->setObjectName("picAddress");
    auto* address = new QVBoxLayout(picAddress_);
    address->setContentsMargins(0, 0, 0, 0);
    lblAddress_ = new QLabel("&Address:", picAddress_);
    lblAddress_->setObjectName("lblAddress");
    cboAddress_ = new QComboBox(picAddress_);
    cboAddress_->setObjectName("cboAddress");
    cboAddress_->setEditable(true);
    // Typed addresses are not added to the drop-down list; Form_Load adds the start address
    // itself.
    cboAddress_->setInsertPolicy(QComboBox::NoInsert);
    lblAddress_->setBuddy(cboAddress_);
    address->addWidget(lblAddress_);
    address->addWidget(cboAddress_);
    layout->addWidget(picAddress_);
    connect(cboAddress_, &QComboBox::activated, this, [this](int) { cboAddress_Click(); });
    // The Enter key is caught in the line edit inside the combo box, since that child gets the key
    // presses.
    cboAddress_->lineEdit()->installEventFilter(this);
    brwWebBrowser_ = new QTextBrowser(this);
    brwWebBrowser_->setObjectName("brwWebBrowser");
    // The text browser must not follow links by itself: it would bypass the history, the address
    // box and the network request made here.
    brwWebBrowser_->setOpenLinks(false);
    connect(brwWebBrowser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        // A relative link is completed from location_, while an absolute one stays as it is.
        const QUrl target = QUrl(to_qstring(location_)).resolved(link);
        navigate(from_qstring(target.toString()));
    });
    layout->addWidget(brwWebBrowser_, 1);
    timTimer_ = new QTimer(this);
    timTimer_->setObjectName("timTimer");
    // Checks every 5 milliseconds while a page loads; the timer stops itself once no reply is
    // pending.
    timTimer_->setInterval(5);
    connect(timTimer_, &QTimer::timeout, this, [this] { timTimer_Timer(); });
    network_ = new QNetworkAccessManager(this);
}

frmBrowser::~frmBrowser()
{
    if (browser_window_detail::live == this)
        browser_window_detail::live = nullptr;
}

frmBrowser* frmBrowser::open_window()
{
    return browser_window_detail::live;
}

// The start address must be in the shared state before this runs. An empty one leaves the window
// without a page.
void frmBrowser::Form_Load()
{
    const std::string& start = shell.browser_start_address;
    if (start.empty())
        return;
    cboAddress_->setEditText(to_qstring(start));
    cboAddress_->addItem(to_qstring(start));
    navigate(start);
}

void frmBrowser::cboAddress_Click()
{
    if (guard_)
        return;
    navigate(from_qstring(cboAddress_->currentText()));
}

bool frmBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cboAddress_->lineEdit() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            cboAddress_Click();
            // Reports the key as handled, so the line edit and combo box do not act on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmBrowser::tbToolBar_ButtonClick(const std::string& key)
{
    // Started for every button, even one that loads nothing: the next tick then finds no pending
    // reply, restores the caption and stops the timer.
    timTimer_->start();
    if (key == "Back") {
        // With pages A, B, C and position_ 2, Back moves to 1 and loads B. Passing false keeps C
        // in the list for Forward.
        if (position_ > 0)
            load(history_[static_cast<std::size_t>(--position_)], false);
    } else if (key == "Forward") {
        if (position_ + 1 < static_cast<int>(history_.size()))
            load(history_[static_cast<std::size_t>(++position_)], false);
    } else if (key == "Refresh") {
        if (!location_.empty())
            load(location_, false);
    } else if (key == "Home") {
        navigate(maker_web_site);
    } else if (key == "Search") {
        navigate(browser_window_detail::search_page());
    } else if (key == "Stop") {
        timTimer_->stop();
        // abort() also emits finished, which leads to loaded() and clears reply_.
        if (reply_)
            reply_->abort();
        setWindowTitle(to_qstring(location_name_));
    }
}

void frmBrowser::timTimer_Timer()
{
    if (Busy()) {
        setWindowTitle("Working...");
        return;
    }
    timTimer_->stop();
    setWindowTitle(to_qstring(location_name_));
}

void frmBrowser::navigate(const std::string& address)
{
    timTimer_->start();
    load(address, true);
}

// With record false the address may be a reference into history_ or to location_ itself, so the
// list must not be changed in that case.
void frmBrowser::load(const std::string& address, bool record)
{
    // The old request is ended before the new address is stored, because its finished signal can
    // still run loaded(), which writes location_name_ and the page.
    if (reply_)
        reply_->abort();
    // Completes what a user types, such as a host name without a scheme. The history and address
    // box keep the text as given.
    QUrl url = QUrl::fromUserInput(to_qstring(address));
    if (record) {
        // Cuts off the pages ahead of the current one: with A, B, C at position_ 1, opening D
        // gives A, B, D at position_ 2. At the first page position_ is -1, so the size becomes 0.
        history_.resize(static_cast<std::size_t>(position_ + 1));
        history_.push_back(address);
        position_ = static_cast<int>(history_.size()) - 1;
    }
    location_ = address;
    location_name_ = address;
    // cboAddress_Click returns at once while this is set, so writing the address here cannot start
    // another load.
    guard_ = true;
    cboAddress_->setEditText(to_qstring(address));
    guard_ = false;
    setWindowTitle("Working...");
    QNetworkReply* reply = network_->get(QNetworkRequest(url));
    reply_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // A reply that has been replaced must not overwrite the newer page. It is still deleted,
        // with deleteLater because its own signal is being handled.
        if (reply == reply_)
            loaded();
        reply->deleteLater();
    });
}

void frmBrowser::loaded()
{
    QNetworkReply* reply = reply_;
    // Cleared first, so Busy() is false from here on; the local pointer keeps the reply usable.
    reply_ = nullptr;
    if (reply->error() != QNetworkReply::NoError) {
        location_name_ = location_;
        // The address and error text are escaped because they are put into HTML.
        brwWebBrowser_->setHtml("<h3>This page cannot be shown</h3><p>" + to_qstring(location_).toHtmlEscaped() +
                                "</p><p>" + reply->errorString().toHtmlEscaped() + "</p>");
    } else {
        const QByteArray body = reply->readAll();
        const QString text = QString::fromUtf8(body);
        // The choice goes by the look of the text and not by the content type the server sent.
        if (Qt::mightBeRichText(text))
            brwWebBrowser_->setHtml(text);
        else
            brwWebBrowser_->setPlainText(text);
        const QString title = brwWebBrowser_->document()->metaInformation(QTextDocument::DocumentTitle);
        location_name_ = title.isEmpty() ? location_ : from_qstring(title);
    }
    setWindowTitle(to_qstring(location_name_));
}

} // namespace qv
