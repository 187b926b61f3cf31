/*
 * Loads the list page address from the SDK into its web view. When the page reports a choice
 * through alert(), the JSON text is turned into a point-play task request, or into a failure
 * signal carrying the whole text.
 */
#include "frames/FramePointPlayPages.h"

#include "protocol/JsonReading.h"

TFramePointPlayPage::TFramePointPlayPage(IWebView& wbPointPlay, const TWebSDK& webSdk, ILogSink& log, QObject* parent)
    : QObject(parent), FWbPointPlay(wbPointPlay), FWebSDK(webSdk), FLog(log) {
  connect(&FWbPointPlay.Events, &TWebEvents::JsAlert, this, &TFramePointPlayPage::wbPointPlayJsAlert);
}

void TFramePointPlayPage::LoadListPage() {
  // The address is asked of the SDK on every call rather than stored.
  const QString address = FWebSDK.GetPointPlayUrl();
  // Without a browser yet there is nowhere to load; the next call tries again.
  if (FWbPointPlay.BrowserCreated()) FWbPointPlay.LoadUrl(address);
}

void TFramePointPlayPage::LeaveListPage() { FWbPointPlay.Release(); }

QString TFramePointPlayPage::ExtractPlayUrl(const QString& text) {
  const auto value = JsonReading::Parse(text);
  if (!value) return {};
  const JsonReading::json* data = JsonReading::Member(&*value, "data");
  if (!data) return {};
  for (const char* name : {"RTMP", "RTMP_H", "RTMP_SH"}) {
    const QString address = JsonReading::Text(JsonReading::Member(data, name));
    if (!address.isEmpty()) return address;
  }
  return {};
}

void TFramePointPlayPage::wbPointPlayJsAlert(const QString& text) {
  // The web view has already suppressed the dialog, whatever the text.
  FLog.LogHint(QStringLiteral("点击点播列表回传参数 -》") + text);
  const QString address = ExtractPlayUrl(text);
  if (address.isEmpty()) {
    emit PlayRequestFailed(text);
    return;
  }
  // Only the kind, the content type and the address are set; every other field keeps its default.
  TServerMsg request;
  request.Kind = mkTask;
  request.ContentType = ctPointPlay;
  request.Url = address;
  emit PlayRequest(request);
}
