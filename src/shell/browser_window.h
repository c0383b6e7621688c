// The browser window frmBrowser: an address box, a toolbar (Back, Forward,
// Refresh, Home, Search, Stop) and the page, fetched by the network access
// of Qt and shown as rich text. While a page loads the caption reads
// "Working..."; a page that cannot be had shows why, in the window.
#pragma once

#include <QNetworkReply>
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QNetworkAccessManager;
class QTextBrowser;
class QTimer;
class QToolBar;

namespace qv {

class frmBrowser : public QWidget {
public:
    frmBrowser();
    ~frmBrowser() override;
    // The window while it is open, else nullptr.
    static frmBrowser* open_window();

    void Form_Load();
    void cboAddress_Click();
    void tbToolBar_ButtonClick(const std::string& key);
    void timTimer_Timer();
    void navigate(const std::string& address);
    // The page's title, or its address when it has none.
    std::string LocationName() const { return location_name_; }
    std::string LocationURL() const { return location_; }
    bool Busy() const { return reply_ != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load(const std::string& address, bool record);
    void loaded();

    QWidget* picAddress_ = nullptr;
    QLabel* lblAddress_ = nullptr;
    QComboBox* cboAddress_ = nullptr;
    QToolBar* tbToolBar_ = nullptr;
    QTextBrowser* brwWebBrowser_ = nullptr;
    QTimer* timTimer_ = nullptr;
    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> reply_;
    bool guard_ = false;
    std::string location_, location_name_;
    std::vector<std::string> history_;
    int position_ = -1;
};

} // namespace qv
