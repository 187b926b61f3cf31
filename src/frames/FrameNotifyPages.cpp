/*
 * Shows notices in two web views, one shown and one hidden, whose pointers swap roles.
 * PreloadNotice loads an address, as given, into the hidden view. ShowNotice then either swaps in
 * that page, when its address matches the pending preload, or loads the sized address into the
 * shown view, and in both cases releases whatever the hidden view still holds. Call SetPageSize
 * before a notice that was not preloaded, because the sizes are read only at that moment. Alerts
 * from both views come out as PageAlert.
 */
#include "frames/FrameNotifyPages.h"

#include <utility>

// View A and panel A start as the shown pair and B as the hidden pair. The frame keeps pointers to
// the parts, so they must outlive it.
TFrameNotifyPage::TFrameNotifyPage(TNotifyPageParts parts, TFrameContext context, QObject* parent)
    : QObject(parent),
      FContext(context),
      FWbNotify(&parts.ViewA),
      FWbNotifyPre(&parts.ViewB),
      FPnlCur(&parts.PanelA),
      FPnlPre(&parts.PanelB) {
  // Alerts of either view, the hidden one too while it preloads.
  for (IWebView* view : {&parts.ViewA, &parts.ViewB})
    connect(&view->Events, &TWebEvents::JsAlert, this, &TFrameNotifyPage::wbNotifyJsAlert);
}

void TFrameNotifyPage::InitLayout() {
  // Any preload still pending is forgotten, and the hidden panel is made invisible.
  FPreloadPending = false;
  FPnlPre->SetVisible(false);
}

void TFrameNotifyPage::SetPageSize(std::int32_t width, std::int32_t height) {
  FPageWidth = width;
  FPageHeight = height;
}

QString TFrameNotifyPage::SizedUrl(const QString& url, std::int32_t width, std::int32_t height) {
  const QString format = url.contains(u'?') ? QStringLiteral("&w=%1&h=%2") : QStringLiteral("?w=%1&h=%2");
  return url + format.arg(width).arg(height);
}

void TFrameNotifyPage::PreloadNotice(const TServerMsg& msg) {
  FContext.Log.LogHint(QStringLiteral("******预加载公告 -》") + msg.Url);
  FPreloadPending = true;
  // The unsized address is stored, and ShowNotice compares msg.Url with it for an exact match.
  FPreloadedUrl = msg.Url;
  FWbNotifyPre->LoadUrl(msg.Url);
}

void TFrameNotifyPage::ShowNotice(const TServerMsg& msg) {
  // While the application is closing, nothing loads and the preload state stays as it was.
  if (FContext.AppStatus.Closing) return;
  FContext.Log.LogHint(QStringLiteral("******开始公告任务 -》") + msg.Url);
  // After the swap, wbNotify() and pnlCur() refer to the view that preloaded, so its finished page
  // appears without loading again.
  if (FPreloadPending && msg.Url == FPreloadedUrl) {
    std::swap(FWbNotify, FWbNotifyPre);
    std::swap(FPnlCur, FPnlPre);
    FPnlPre->SetVisible(false);
    FPnlCur->SetVisible(true);
  } else {
    FWbNotify->LoadUrl(SizedUrl(msg.Url, FPageWidth, FPageHeight));
  }
  // This is cleared in both branches, so a later notice with the same address loads afresh.
  FPreloadPending = false;
  // The notice shown before, or a preload this notice did not use: no task of either is left.
  FWbNotifyPre->Release();
}

void TFrameNotifyPage::CancelPreload() {
  if (FPreloadPending) FWbNotifyPre->Release();
  FPreloadPending = false;
}

void TFrameNotifyPage::LeaveNotice() {
  CancelPreload();
  FWbNotify->Release();
  FWbNotifyPre->Release();
}

void TFrameNotifyPage::wbNotifyJsAlert(const QString& text) { emit PageAlert(text); }
