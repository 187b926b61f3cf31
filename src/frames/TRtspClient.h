#pragma once
// One RTSP session of a camera or encoder, pulled with libavformat and remuxed without
// re-encoding into a live Matroska byte stream that libVLC demuxes, decodes and renders.
//
// Debian's libVLC has no RTSP client of its own, so the video view reads this stream through
// libVLC's media callbacks. Open and Read block the calling thread (libVLC's input thread) while
// the network is slow; both return within a few hundred milliseconds once the abort flag is
// raised, and neither ever waits longer than its deadline: 10 s to set the session up, 5 s
// without a packet once it plays. Matroska carries what cameras send (H.264, H.265, MJPEG;
// AAC and G.711 A-law and µ-law), which MPEG-TS cannot.

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct AVFormatContext;

class TRtspClient {
 public:
  // Called on the reading thread with an entry for the log; error marks a failure.
  using TReport = std::function<void(bool error, const QString& text)>;

  // abort outlives the client; raising it makes Open and Read give up.
  TRtspClient(const QString& address, bool tcpFirst, const std::atomic<bool>& abort, TReport report);
  ~TRtspClient();
  TRtspClient(const TRtspClient&) = delete;
  TRtspClient& operator=(const TRtspClient&) = delete;

  // Sets the session up: TCP interleaved first when asked (UDP when the server refuses TCP),
  // then the other. False, with the reason reported, when it cannot play.
  bool Open();
  // Up to size bytes of the stream; 0 once the session has ended (lost, closed or aborted).
  std::size_t Read(std::uint8_t* buffer, std::size_t size);

  // True for an rtsp:// address, in any letter case, blanks around it ignored.
  static bool IsRtspAddress(const QString& address);

 private:
  struct TOutput;

  bool OpenWith(bool tcp, int* error);
  bool StartOutput();
  bool StartOutput(bool withAudio);
  bool Pump();
  void End(const QString& why, bool error);
  static int Interrupted(void* opaque);

  QString FAddress;  // scheme lower-cased, blanks trimmed: as libavformat wants it
  QString FLoggable;
  bool FTcpFirst;
  const std::atomic<bool>& FAbort;
  TReport FReport;

  std::atomic<std::int64_t> FDeadline{0};  // steady clock, ns: when the interrupt callback fires
  bool FTimedOut = false;

  AVFormatContext* FInput = nullptr;
  std::unique_ptr<TOutput> FOutput;
  bool FEnded = false;
  bool FFailed = false;  // a failure that leaving the audio out would not mend
};
