#pragma once
// The program's own browser window: one web page in the web slot "ie", a
// caption, a close button and an error page with a retry. A page may hand
// the program a text; the dialog keeps the last one, and a JSON object
// ("{" first) also closes the dialog, so an opener can read a page's result.

#include "ui/engine/ui_engine.h"

#include <QPointer>
#include <QString>

class QWidget;

namespace kiv {

class CWebBrowserDlg : public WindowImplBase, public IWkeCallback {
public:
    // Pages are zoomed from this screen DPI on.
    static constexpr int kZoomThresholdDpi = 120;
    // Pages of "step": the web view and the error page.
    static constexpr int kPageWeb = 0;
    static constexpr int kPageError = 1;

    explicit CWebBrowserDlg(const QString& url);

    QString GetSkinFile() override { return QStringLiteral("dlg_webbrowser.xml"); }
    QString GetWindowClassName() const override;
    void Notify(TNotifyUI& msg) override;
    void OnClick(TNotifyUI& msg) override;

    // Puts text on the "caption" label (nothing without one).
    void SetCaption(const QString& text);
    QString GetLastPageMessage() const { return lastPageMessage_; }
    QString GetInitialUrl() const { return url_; }

    void OnPageLoadingFinish(CWkeWebkitUI* control, const QString& url, int result,
                             const QString& reason) override;
    QString OnPageMessage(CWkeWebkitUI* control, const QString& text) override;

    // The openers' way: creates the dialog owned by owner with the window
    // text and caption, runs it modally, frees it and returns the last text
    // the page handed over (empty when none did or the engine is missing).
    static QString Run(QWidget* owner, const QString& url, const QString& windowText,
                       const QString& caption);

protected:
    void Init() override;
    LRESULT OnClose(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    // The opener frees the dialog after its modal run.
    void OnFinalMessage() override {}

private:
    void ShowPage(int page);

    QString url_;
    QString lastPageMessage_;
    QPointer<QWidget> owner_;
    CWkeWebkitUI* web_ = nullptr;
    CTabLayoutUI* step_ = nullptr;
};

}  // namespace kiv
