#pragma once
// The platform's web pages and test media, served on loopback:
//   /play?rtmp=ADDRESS    web player page: shows the stream address and plays it in a video element;
//                         an address whose last segment names a media file, with or without its
//                         .mp4 or .webm, plays that file
//   /list                 on-demand list page: a click on an item calls alert() with
//                         {"data":{"RTMP":...,"RTMP_H":...,"RTMP_SH":...}}
//   /notice/NAME?w=&h=    notice page: shows its title and text and the w and h it was opened with
//   /media/FILE           a file of the media folder
//   /control/rtsp?mode=stop|freeze|resume[&path=NAME]
//                         a fault of the RTSP streams (TRtspFault.h), answered with JSON
//   /                     links to the above, for people

#include <QDir>
#include <QHttpServer>
#include <QString>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TRtspFault.h"
#include "TScenario.h"

class THttpPages {
 public:
  // mediaDir may be empty: then /media answers 404 and the default list is empty.
  explicit THttpPages(const QString& mediaDir);

  // Listens on 127.0.0.1; returns the port, or 0 with error set.
  quint16 Listen(quint16 port, QString* error);
  // http://127.0.0.1:port
  QString Base() const;
  void SetCatalog(std::vector<TScenarioVideo> videos, std::map<std::string, TScenarioNotice> notices);
  // Carries out a fault of the RTSP streams: fills the answer, or returns false with error set
  // when the fault names no stream. Unset: there is no RTSP server and the control answers 503.
  using TRtspControl = std::function<bool(const TRtspFault&, nlohmann::json* answer, QString* error)>;
  void SetRtspControl(TRtspControl control) { FRtspControl = std::move(control); }

 private:
  QHttpServerResponse Index() const;
  QHttpServerResponse PlayPage(const QHttpServerRequest& request) const;
  QHttpServerResponse ListPage() const;
  QHttpServerResponse NoticePage(const QString& name, const QHttpServerRequest& request) const;
  QHttpServerResponse Media(const QString& name) const;
  QHttpServerResponse RtspControl(const QHttpServerRequest& request) const;
  // The media file of that name, or an empty text when there is none.
  QString MediaFile(const QString& name) const;
  // The name of the media file that a stream named so plays in the page, or an empty text.
  QString PlayableFile(const QString& name) const;
  std::vector<TScenarioVideo> Videos() const;

  QHttpServer FServer;
  QString FMediaDir;
  quint16 FPort = 0;
  std::vector<TScenarioVideo> FVideos;
  std::map<std::string, TScenarioNotice> FNotices;
  TRtspControl FRtspControl;
};
