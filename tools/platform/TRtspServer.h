#pragma once
// The platform's live streams over RTSP on 127.0.0.1, served by the GStreamer RTSP server. Every
// MP4 and Matroska file of the media folder is a stream named after the file without its
// extension; what it holds (probed with GstDiscoverer, not guessed from the name) decides the
// RTP payloads: H.264, H.265 or MJPEG video, AAC, G.711 µ-law or A-law audio, either one alone
// or both. Each stream has four addresses, for the cases that classroom cameras present:
//   /NAME         RTP over UDP or interleaved in the RTSP connection
//   /auth/NAME    the same behind digest authentication
//   /basic/NAME   the same behind basic authentication
//   /udp/NAME     RTP over UDP only: a client asking for TCP is answered 461
// Each client gets the file from its start, looped without end. Faults (TRtspFault.h) stop a
// stream, freeze it and bring it back.
//
// The server runs in the default GLib main context, which Qt's event loop dispatches on this
// thread; only the media pipelines stream on GStreamer's threads.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

#include "TRtspFault.h"

struct _GstRTSPServer;
struct _GstRTSPMountPoints;
struct _GstRTSPClient;
struct _GstRTSPContext;

struct TRtspCredentials {
  QString User;
  QString Password;
};

// What a fault did.
struct TRtspFaultResult {
  QStringList Streams;  // the streams it applied to
  int Connections = 0;  // RTSP connections closed (stop)
  int Sessions = 0;     // sessions ended (stop), frozen (freeze) or sending again (resume)
};

class TRtspServer {
 public:
  // mediaDir may be empty: then nothing is mounted and every address answers 404.
  TRtspServer(const QString& mediaDir, TRtspCredentials credentials);
  ~TRtspServer();
  TRtspServer(const TRtspServer&) = delete;
  TRtspServer& operator=(const TRtspServer&) = delete;

  // Listens on 127.0.0.1 (0: any free port); returns the port, or 0 with error set.
  quint16 Listen(quint16 port, QString* error);
  // rtsp://127.0.0.1:port
  QString Base() const;
  // The stream names, for the log and to check the scenario's faults.
  QStringList Names() const { return FStreams.keys(); }

  // Applies fault to the stream it names, or to every stream; nothing, with error set, when
  // it names no stream.
  std::optional<TRtspFaultResult> Apply(const TRtspFault& fault, QString* error);

  struct TStream;

 private:
  void Mount();
  TStream* StreamOf(const _GstRTSPContext* context) const;
  void OnClientConnected(_GstRTSPClient* client);

  QString FMediaDir;
  TRtspCredentials FCredentials;
  _GstRTSPServer* FServer = nullptr;
  _GstRTSPMountPoints* FMounts = nullptr;
  unsigned FSource = 0;
  quint16 FPort = 0;
  QMap<QString, std::shared_ptr<TStream>> FStreams;  // by name
  QTimer FPump;                                      // only when Qt's event loop is not GLib's
};
