#pragma once
// The on-demand list page frame: shows the platform's list page and turns the viewer's choice,
// which the page reports through alert() as JSON, into a play request for the main window.

#include "frames/uMediaViews.h"
#include "frames/uWebSDK.h"
#include "platform/uLogSink.h"
#include "protocol/uMyRecords.h"

#include <QObject>

class TFramePointPlayPage final : public QObject {
  Q_OBJECT

 public:
  TFramePointPlayPage(IWebView& wbPointPlay, const TWebSDK& webSdk, ILogSink& log, QObject* parent = nullptr);

  void LoadListPage();
  // The list is left: its page stops running until it is loaded again.
  void LeaveListPage();
  void wbPointPlayJsAlert(const QString& text);

  // The stream address of an alert text: "data"."RTMP", else "RTMP_H", else "RTMP_SH"; empty
  // when the text is not JSON or has no "data".
  static QString ExtractPlayUrl(const QString& text);

 signals:
  // The viewer chose a video: a request to play its address.
  void PlayRequest(const TServerMsg& msg);
  // The viewer's choice named no address; the alert's whole text.
  void PlayRequestFailed(const QString& text);

 private:
  IWebView& FWbPointPlay;
  const TWebSDK& FWebSDK;
  ILogSink& FLog;
};
