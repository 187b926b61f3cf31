#pragma once
// A fault of the live streams over RTSP, from the scenario's timeline or the HTTP control:
//   stop    every connection that plays the stream is closed and new requests for it are answered
//           503 Service Unavailable
//   freeze  sessions and connections stay open, but no RTP or RTCP packet of the stream is sent
//   resume  the stream is served and sent again
// Path names one stream (the file name without its extension, whatever address it is taken
// at); empty, every stream.

#include <optional>
#include <string>
#include <string_view>

enum class TRtspFaultMode { Stop, Freeze, Resume };

struct TRtspFault {
  TRtspFaultMode Mode = TRtspFaultMode::Resume;
  std::string Path;
};

inline std::optional<TRtspFaultMode> RtspFaultMode(std::string_view name) {
  if (name == "stop") return TRtspFaultMode::Stop;
  if (name == "freeze") return TRtspFaultMode::Freeze;
  if (name == "resume") return TRtspFaultMode::Resume;
  return std::nullopt;
}

inline const char* RtspFaultModeName(TRtspFaultMode mode) {
  switch (mode) {
    case TRtspFaultMode::Stop: return "stop";
    case TRtspFaultMode::Freeze: return "freeze";
    case TRtspFaultMode::Resume: return "resume";
  }
  return "?";
}
