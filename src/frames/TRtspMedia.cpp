#include "frames/TRtspMedia.h"

#include <memory>

TRtspMedia::TRtspMedia(const QString& address, bool tcpFirst, TRtspClient::TReport report)
    : FAddress(address), FTcpFirst(tcpFirst), FReport(std::move(report)) {}

libvlc_media_t* TRtspMedia::NewMedia(libvlc_instance_t* instance) {
  libvlc_media_t* media =
      libvlc_media_new_callbacks(instance, &TRtspMedia::Open, &TRtspMedia::Read, nullptr, &TRtspMedia::Close, this);
  // libVLC's own Matroska demuxer refuses a stream it cannot seek in; its libavformat demuxer
  // takes it, and naming it spares the probing of every other one.
  if (media != nullptr) libvlc_media_add_option(media, ":demux=avformat");
  return media;
}

// On libVLC's input thread: sets the session up; a failure is libVLC's "encountered error".
int TRtspMedia::Open(void* opaque, void** session, std::uint64_t* size) {
  auto& self = *static_cast<TRtspMedia*>(opaque);
  *size = UINT64_MAX;  // unknown: live
  if (self.FAbort) return -1;
  auto client = std::make_unique<TRtspClient>(self.FAddress, self.FTcpFirst, self.FAbort, self.FReport);
  if (!client->Open()) return -1;
  *session = client.release();
  return 0;
}

// 0 ends the stream: libVLC's end of stream, as for any network stream that ends.
ssize_t TRtspMedia::Read(void* session, unsigned char* buffer, std::size_t size) {
  return static_cast<ssize_t>(static_cast<TRtspClient*>(session)->Read(buffer, size));
}

void TRtspMedia::Close(void* session) { delete static_cast<TRtspClient*>(session); }
