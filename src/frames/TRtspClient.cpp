#include "frames/TRtspClient.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

#include "core/uLog.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kOpenLimit{10000};  // connect, describe, set up, first packets
constexpr std::chrono::milliseconds kStallLimit{5000};  // no packet for this long ends the session

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now().time_since_epoch()).count();
}

std::int64_t Ns(std::chrono::milliseconds ms) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(ms).count();
}

QString ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return QString::fromUtf8(text);
}

QString CodecName(AVCodecID id) { return QString::fromUtf8(avcodec_get_name(id)); }

// Socket reads of libavformat give up after this too, in microseconds; our own deadlines are
// shorter and come first, this only bounds a read that no interrupt reaches.
constexpr const char* kSocketTimeoutUs = "15000000";
// The muxer's write buffer: small, since every packet is flushed at once.
constexpr int kWriteBufferSize = 64 * 1024;
// libVLC's libavformat demuxer fills its 32 KiB read buffer completely before it parses any of
// it: a still classroom compresses to a few kB a second and would reach the screen seconds late,
// in bursts. Each picture is therefore followed by padding up to this many bytes.
constexpr std::size_t kPictureChunk = 32 * 1024;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using TWriteBuffer = const std::uint8_t*;
#else
using TWriteBuffer = std::uint8_t*;
#endif

}  // namespace

// The Matroska muxer and the bytes it has written that libVLC has not read yet.
struct TRtspClient::TOutput {
  AVFormatContext* Context = nullptr;
  std::vector<int> StreamMap;             // input stream → output stream, -1 when not carried
  std::vector<std::int64_t> LastDts;      // per output stream, in its time base
  std::int64_t StartUs = AV_NOPTS_VALUE;  // the first packet's time: the stream starts at 0
  std::vector<std::uint8_t> Bytes;
  std::size_t Offset = 0;
  std::size_t ChunkStart = 0;  // where in Bytes the bytes since the last picture begin

  ~TOutput() {
    if (Context == nullptr) return;
    if (Context->pb != nullptr) {
      av_freep(&Context->pb->buffer);
      avio_context_free(&Context->pb);
    }
    avformat_free_context(Context);
  }

  static int Write(void* opaque, TWriteBuffer data, int size) {
    auto& self = *static_cast<TOutput*>(opaque);
    self.Bytes.insert(self.Bytes.end(), data, data + size);
    return size;
  }

  // Matroska's own padding, an EBML Void element (ID 0xEC, an 8-byte size, zeros) that every
  // demuxer skips, so that the bytes since ChunkStart come to at least kPictureChunk; the muxer
  // has no call for it.
  void PadPicture() {
    constexpr std::size_t kHeader = 1 + 8;
    const std::size_t written = Bytes.size() - ChunkStart;
    if (written + kHeader < kPictureChunk) {
      const std::size_t zeros = kPictureChunk - written - kHeader;
      Bytes.push_back(0xEC);
      Bytes.push_back(0x01);  // the size's length marker: 7 more bytes of size follow
      for (int shift = 48; shift >= 0; shift -= 8) Bytes.push_back(static_cast<std::uint8_t>(zeros >> shift));
      Bytes.resize(Bytes.size() + zeros, 0);
    }
    ChunkStart = Bytes.size();
  }

  std::size_t Take(std::uint8_t* buffer, std::size_t size) {
    const std::size_t count = std::min(size, Bytes.size() - Offset);
    std::memcpy(buffer, Bytes.data() + Offset, count);
    Offset += count;
    if (Offset == Bytes.size() && ChunkStart == Bytes.size()) {
      Bytes.clear();
      Offset = 0;
      ChunkStart = 0;
    }
    return count;
  }
};

TRtspClient::TRtspClient(const QString& address, bool tcpFirst, const std::atomic<bool>& abort, TReport report)
    : FLoggable(WithoutPasswords(address.trimmed())), FTcpFirst(tcpFirst), FAbort(abort), FReport(std::move(report)) {
  // libavformat knows the scheme in lower case only.
  const QString trimmed = address.trimmed();
  const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
  FAddress = colon < 0 ? trimmed : trimmed.left(colon).toLower() + trimmed.mid(colon);
}

TRtspClient::~TRtspClient() {
  FOutput.reset();
  // Sends TEARDOWN without waiting for the answer; with the abort flag up it sends nothing.
  if (FInput != nullptr) avformat_close_input(&FInput);
}

bool TRtspClient::IsRtspAddress(const QString& address) {
  return address.trimmed().startsWith(QLatin1String("rtsp://"), Qt::CaseInsensitive);
}

int TRtspClient::Interrupted(void* opaque) {
  auto& self = *static_cast<TRtspClient*>(opaque);
  if (self.FAbort.load()) return 1;
  if (NowNs() > self.FDeadline.load()) {
    self.FTimedOut = true;
    return 1;
  }
  return 0;
}

bool TRtspClient::Open() {
  int error = 0;
  bool tcp = FTcpFirst;
  bool opened = OpenWith(tcp, &error);
  // A server that refuses the transport asked for answers 461, which libavformat reports as an
  // unsupported protocol: then the other transport, as a camera's own client would.
  if (!opened && error == AVERROR(EPROTONOSUPPORT) && !FAbort) {
    FReport(false, QStringLiteral("RTSP 服务器不接受 %1 传输，改用 %2：%3")
                       .arg(tcp ? "TCP" : "UDP", tcp ? "UDP" : "TCP", FLoggable));
    tcp = !tcp;
    opened = OpenWith(tcp, &error);
  }
  if (!opened) {
    if (FAbort) return false;
    const QString why =
        FTimedOut ? QStringLiteral("%1 s 内没有建立会话").arg(kOpenLimit.count() / 1000.0) : ErrorText(error);
    FReport(true, QStringLiteral("RTSP 连接失败（%1）：%2").arg(why, FLoggable));
    return false;
  }
  if (!StartOutput()) return false;
  FDeadline = NowNs() + Ns(kStallLimit);
  return true;
}

bool TRtspClient::OpenWith(bool tcp, int* error) {
  if (FInput != nullptr) avformat_close_input(&FInput);
  FTimedOut = false;
  FDeadline = NowNs() + Ns(kOpenLimit);
  FInput = avformat_alloc_context();
  if (FInput == nullptr) {
    *error = AVERROR(ENOMEM);
    return false;
  }
  FInput->interrupt_callback = {&TRtspClient::Interrupted, this};
  AVDictionary* options = nullptr;
  av_dict_set(&options, "rtsp_transport", tcp ? "tcp" : "udp", 0);
  av_dict_set(&options, "timeout", kSocketTimeoutUs, 0);
  const QByteArray address = FAddress.toUtf8();
  *error = avformat_open_input(&FInput, address.constData(), nullptr, &options);  // frees FInput on failure
  av_dict_free(&options);
  if (*error < 0) return false;
  // Codec parameters that the SDP leaves out (picture size, in-band parameter sets) come from
  // the first packets; for a camera that is up to one key frame interval.
  *error = avformat_find_stream_info(FInput, nullptr);
  if (*error < 0) {
    avformat_close_input(&FInput);
    return false;
  }
  return true;
}

bool TRtspClient::StartOutput() {
  // An audio codec that Matroska cannot carry leaves the picture without sound, not dark.
  const int audio = av_find_best_stream(FInput, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (StartOutput(audio >= 0)) return true;
  return audio >= 0 && FOutput == nullptr && !FFailed && StartOutput(false);
}

bool TRtspClient::StartOutput(bool withAudio) {
  auto output = std::make_unique<TOutput>();
  if (avformat_alloc_output_context2(&output->Context, nullptr, "matroska", nullptr) < 0) {
    FReport(true, QStringLiteral("RTSP：libavformat 没有 Matroska 封装"));
    FFailed = true;
    return false;
  }
  AVFormatContext* out = output->Context;
  const int video = av_find_best_stream(FInput, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int audio = withAudio ? av_find_best_stream(FInput, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0) : -1;
  QStringList carried;
  QStringList dropped;
  output->StreamMap.assign(FInput->nb_streams, -1);
  for (unsigned i = 0; i < FInput->nb_streams; ++i) {
    AVStream* in = FInput->streams[i];
    const AVCodecParameters* par = in->codecpar;
    const bool wanted = (static_cast<int>(i) == video || static_cast<int>(i) == audio) &&
                        (par->codec_type != AVMEDIA_TYPE_VIDEO || (par->width > 0 && par->height > 0));
    if (!wanted) {
      in->discard = AVDISCARD_ALL;
      if (static_cast<int>(i) == video || static_cast<int>(i) == audio) dropped << CodecName(par->codec_id);
      continue;
    }
    AVStream* st = avformat_new_stream(out, nullptr);
    if (st == nullptr || avcodec_parameters_copy(st->codecpar, par) < 0) {
      FReport(true, QStringLiteral("RTSP：内存不足"));
      FFailed = true;
      return false;
    }
    st->codecpar->codec_tag = 0;  // the muxer picks Matroska's own
    // Written as the track's default duration: with it libVLC's demuxer need not watch the
    // first few dozen frames to learn the rate before the first picture.
    st->avg_frame_rate = in->avg_frame_rate.num > 0 ? in->avg_frame_rate : in->r_frame_rate;
    output->StreamMap[i] = st->index;
    carried << (par->codec_type == AVMEDIA_TYPE_VIDEO
                    ? QStringLiteral("%1 %2x%3").arg(CodecName(par->codec_id)).arg(par->width).arg(par->height)
                    : QStringLiteral("%1 %2 Hz").arg(CodecName(par->codec_id)).arg(par->sample_rate));
  }
  if (video < 0 || output->StreamMap[video] < 0) {
    FReport(true, QStringLiteral("RTSP 流里没有可播放的视频：%1").arg(FLoggable));
    FFailed = true;
    return false;
  }

  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kWriteBufferSize));
  out->pb = buffer ? avio_alloc_context(buffer, kWriteBufferSize, 1, output.get(), nullptr, &TOutput::Write, nullptr)
                   : nullptr;
  if (out->pb == nullptr) {
    av_free(buffer);
    FReport(true, QStringLiteral("RTSP：内存不足"));
    return false;
  }
  out->pb->seekable = 0;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "live", "1", 0);  // no index, no sizes to fill in later
  av_dict_set(&options, "write_crc32", "0", 0);
  const int written = avformat_write_header(out, &options);
  av_dict_free(&options);
  if (written < 0) {
    FReport(!withAudio, QStringLiteral("RTSP 流无法转交播放器（%1；%2）：%3")
                            .arg(ErrorText(written), carried.join(QStringLiteral(", ")), FLoggable));
    FFailed = !withAudio;
    return false;
  }
  avio_flush(out->pb);
  output->LastDts.assign(out->nb_streams, AV_NOPTS_VALUE);
  FOutput = std::move(output);
  FReport(false,
          QStringLiteral("RTSP 会话已建立（%1%2）：%3")
              .arg(carried.join(QStringLiteral(", ")),
                   dropped.isEmpty() ? QString() : QStringLiteral("; 不支持 ") + dropped.join(QStringLiteral(", ")),
                   FLoggable));
  return true;
}

std::size_t TRtspClient::Read(std::uint8_t* buffer, std::size_t size) {
  if (FOutput == nullptr || size == 0) return 0;
  while (FOutput->Bytes.size() == FOutput->Offset) {
    if (FEnded || !Pump()) return 0;
  }
  return FOutput->Take(buffer, size);
}

// Reads one packet and writes it to the muxer; false once the session is over.
bool TRtspClient::Pump() {
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr) {
    End(QStringLiteral("内存不足"), true);
    return false;
  }
  const int read = av_read_frame(FInput, packet);
  if (read == AVERROR(EAGAIN)) {
    av_packet_free(&packet);
    return !FAbort;
  }
  if (read < 0) {
    av_packet_free(&packet);
    if (FAbort)
      End({}, false);
    else if (FTimedOut)
      End(QStringLiteral("%1 s 没有收到数据").arg(kStallLimit.count() / 1000.0), true);
    else if (read == AVERROR_EOF)
      End(QStringLiteral("服务器结束了流"), true);
    else
      End(ErrorText(read), true);
    return false;
  }
  FDeadline = NowNs() + Ns(kStallLimit);

  const int index = packet->stream_index;
  const int target = index >= 0 && index < static_cast<int>(FOutput->StreamMap.size()) ? FOutput->StreamMap[index] : -1;
  if (target < 0) {
    av_packet_free(&packet);
    return true;
  }
  // The session's clock starts anywhere; the stream starts at 0, and each track's time only
  // moves forward (RTP time stamps can step back when the sender's report re-bases them).
  // A packet without any time, as the first key frame of a session often is, takes the time
  // just after its track's last: dropping it would leave every picture up to the next key frame
  // without its reference.
  const AVRational inBase = FInput->streams[index]->time_base;
  AVStream* out = FOutput->Context->streams[target];
  std::int64_t& last = FOutput->LastDts[target];
  const std::int64_t lowest = last == AV_NOPTS_VALUE ? 0 : last + 1;
  if (packet->dts == AV_NOPTS_VALUE && packet->pts == AV_NOPTS_VALUE) {
    packet->dts = packet->pts = lowest;
    packet->duration = 0;
  } else {
    if (packet->dts == AV_NOPTS_VALUE) packet->dts = packet->pts;
    if (packet->pts == AV_NOPTS_VALUE) packet->pts = packet->dts;
    const std::int64_t dtsUs = av_rescale_q(packet->dts, inBase, AVRational{1, 1000000});
    if (FOutput->StartUs == AV_NOPTS_VALUE) FOutput->StartUs = dtsUs;
    const std::int64_t shift = av_rescale_q(FOutput->StartUs, AVRational{1, 1000000}, inBase);
    packet->dts -= shift;
    packet->pts -= shift;
    av_packet_rescale_ts(packet, inBase, out->time_base);
    if (packet->dts < lowest) {
      packet->pts += lowest - packet->dts;
      packet->dts = lowest;
    }
    packet->pts = std::max(packet->pts, packet->dts);
  }
  last = packet->dts;
  packet->stream_index = target;
  packet->pos = -1;

  const bool picture = out->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
  const int written = av_write_frame(FOutput->Context, packet);
  av_packet_free(&packet);
  if (written < 0) {
    End(QStringLiteral("写入失败：%1").arg(ErrorText(written)), true);
    return false;
  }
  // Close the cluster and hand its bytes over now: a live picture must not wait for more.
  av_write_frame(FOutput->Context, nullptr);
  avio_flush(FOutput->Context->pb);
  if (picture) FOutput->PadPicture();
  return true;
}

void TRtspClient::End(const QString& why, bool error) {
  FEnded = true;
  if (!why.isEmpty()) FReport(error, QStringLiteral("RTSP 会话结束（%1）：%2").arg(why, FLoggable));
}
