#pragma once
// A libVLC media whose bytes come from our own RTSP client: libVLC opens, reads and closes it
// through media callbacks on its input thread. Without a seek callback libVLC treats the media
// as live (no pause, no pace control), as it treats a network stream.
//
// libVLC joins its input thread when it stops or changes media, and the input thread may be
// inside Open or Read waiting for the network: Abort first, so that the wait ends within a few
// hundred milliseconds. The object must outlive every use libVLC makes of its media: keep it
// until the player has another media or is released.

#include "frames/TRtspClient.h"

#include <vlc/vlc.h>
#include <QString>

#include <atomic>

class TRtspMedia {
 public:
  TRtspMedia(const QString& address, bool tcpFirst, TRtspClient::TReport report);
  TRtspMedia(const TRtspMedia&) = delete;
  TRtspMedia& operator=(const TRtspMedia&) = delete;

  // A new media reading this source (the caller releases it), or nullptr.
  libvlc_media_t* NewMedia(libvlc_instance_t* instance);
  // Any thread. Ends the session for good: a later open of the media fails at once.
  void Abort() { FAbort = true; }
  bool Aborted() const { return FAbort; }

 private:
  static int Open(void* opaque, void** session, std::uint64_t* size);
  static ssize_t Read(void* session, unsigned char* buffer, std::size_t size);
  static void Close(void* session);

  QString FAddress;
  bool FTcpFirst;
  TRtspClient::TReport FReport;
  std::atomic<bool> FAbort{false};
};
