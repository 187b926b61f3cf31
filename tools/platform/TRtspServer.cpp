// GLib's headers use "signals" as a name, which Qt's headers define away: GLib's come first.
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/rtsp-server/rtsp-server.h>

#include "TRtspServer.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <vector>

struct TRtspServer::TStream {
  QString Name;
  bool Stopped = false;  // read and written on the main context only, as everything below
  bool Frozen = false;
};

using TStream = TRtspServer::TStream;

namespace {

// Object data: on factories, medias and clients the TStream they serve or last asked for; on
// session medias whose transports a freeze took away; on factories behind basic authentication;
// on medias whose playback loops.
constexpr const char* kStreamKey = "vireo-stream";
constexpr const char* kFrozenKey = "vireo-frozen";
constexpr const char* kBasicKey = "vireo-basic";
constexpr const char* kLoopingKey = "vireo-looping";

// The roles of the tokens: a client without (right) credentials is anonymous.
constexpr const char* kAnonymousRole = "anonymous";
constexpr const char* kDigestRole = "digest";
constexpr const char* kBasicRole = "basic";

constexpr const char* kRealm = "vireo-platform";

// UDP ports for RTP and RTCP to clients that take UDP: bound on loopback, like everything here.
constexpr guint kUdpFirstPort = 40000;
constexpr guint kUdpLastPort = 49999;

// A value in gst-launch syntax: inside double quotes, with backslash escapes.
QByteArray Quoted(const QString& text) {
  QByteArray bytes = text.toUtf8();
  bytes.replace('\\', "\\\\").replace('"', "\\\"");
  return '"' + bytes + '"';
}

// The demuxer is named so that the loop can find it again in the media's pipeline.
constexpr const char* kDemuxer = "demux";

// How an elementary stream goes out, by its caps: the payloader, with a parser where the
// demuxer's output may not be what the payloader takes.
struct TPayload {
  const char* Caps;
  const char* Elements;  // "name=payN" is added to the last one
  const char* Label;
};

// G.711 and JPEG have static payload types (0, 8, 26), which their payloaders set themselves.
const TPayload kPayloads[] = {
    {"video/x-h264", "rtph264pay config-interval=-1 pt=96", "H.264"},
    {"video/x-h265", "h265parse ! rtph265pay config-interval=-1 pt=96", "H.265"},
    {"image/jpeg", "rtpjpegpay", "MJPEG"},
    {"audio/mpeg", "rtpmp4gpay pt=97", "AAC"},
    {"audio/x-mulaw", "rtppcmupay", "G.711 µ-law"},
    {"audio/x-alaw", "rtppcmapay", "G.711 A-law"},
};

const TPayload* PayloadFor(const GstCaps* caps) {
  if (!caps || gst_caps_is_empty(caps)) return nullptr;
  const GstStructure* structure = gst_caps_get_structure(caps, 0);
  const char* name = gst_structure_get_name(structure);
  int mpegVersion = 0;
  // audio/mpeg is AAC in versions 2 and 4; version 1 is MP3, which is not served.
  if (g_str_equal(name, "audio/mpeg") &&
      (!gst_structure_get_int(structure, "mpegversion", &mpegVersion) || mpegVersion == 1))
    return nullptr;
  for (const TPayload& payload : kPayloads)
    if (g_str_equal(name, payload.Caps)) return &payload;
  return nullptr;
}

const char* DemuxerFor(const GstCaps* caps) {
  if (!caps || gst_caps_is_empty(caps)) return nullptr;
  const char* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
  for (const char* matroska : {"video/x-matroska", "audio/x-matroska", "video/webm", "audio/webm"})
    if (g_str_equal(name, matroska)) return "matroskademux";
  for (const char* quicktime : {"video/quicktime", "audio/x-m4a", "application/x-3gp"})
    if (g_str_equal(name, quicktime)) return "qtdemux";
  return nullptr;
}

QString CapsName(const GstCaps* caps) {
  return caps && !gst_caps_is_empty(caps) ? QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)))
                                          : QStringLiteral("nothing");
}

// What a file is served as: the media's launch line and, for the log, what it carries.
struct TLayout {
  QByteArray Launch;
  QString Description;
};

// The caps of the first stream in the list, or null; the list is freed.
GstCaps* FirstCaps(GList* streams) {
  GstCaps* caps = streams ? gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(streams->data)) : nullptr;
  gst_discoverer_stream_info_list_free(streams);
  return caps;
}

// Probes the file's container and streams: the first video and the first audio stream go out.
std::optional<TLayout> Layout(GstDiscoverer* discoverer, const QString& path, QString* why) {
  GError* error = nullptr;
  gchar* uri = gst_filename_to_uri(QFile::encodeName(path).constData(), &error);
  GstDiscovererInfo* info = uri ? gst_discoverer_discover_uri(discoverer, uri, &error) : nullptr;
  g_free(uri);
  const GstDiscovererResult result = info ? gst_discoverer_info_get_result(info) : GST_DISCOVERER_ERROR;
  if (result != GST_DISCOVERER_OK) {
    // The discoverer decodes a little of each stream: without a decoder it learns nothing.
    *why = result == GST_DISCOVERER_MISSING_PLUGINS ? QStringLiteral("GStreamer lacks a decoder for it")
                                                    : QString::fromUtf8(error ? error->message : "cannot read it");
    g_clear_error(&error);
    if (info) g_object_unref(info);
    return std::nullopt;
  }
  g_clear_error(&error);

  GstDiscovererStreamInfo* top = gst_discoverer_info_get_stream_info(info);
  GstCaps* container =
      top && GST_IS_DISCOVERER_CONTAINER_INFO(top) ? gst_discoverer_stream_info_get_caps(top) : nullptr;
  GstCaps* video = FirstCaps(gst_discoverer_info_get_video_streams(info));
  GstCaps* audio = FirstCaps(gst_discoverer_info_get_audio_streams(info));
  const char* demuxer = DemuxerFor(container);
  const TPayload* videoPayload = PayloadFor(video);
  const TPayload* audioPayload = PayloadFor(audio);

  std::optional<TLayout> layout;
  if (!demuxer) {
    *why = "its container " + CapsName(container) + " is not served (MP4 or Matroska are)";
  } else if (video && !videoPayload) {
    *why = "its video " + CapsName(video) + " is not served";
  } else if (audio && !audioPayload) {
    *why = "its audio " + CapsName(audio) + " is not served";
  } else if (!video && !audio) {
    *why = QStringLiteral("it holds no audio or video");
  } else {
    // Video first: the streams are numbered in the order of their payloaders.
    layout = TLayout{"( filesrc location=" + Quoted(path) + " ! " + demuxer + " name=" + kDemuxer, {}};
    int n = 0;
    const auto branch = [&](const char* pad, const TPayload& payload) {
      layout->Launch += QByteArray("  ") + kDemuxer + "." + pad + "_0 ! queue ! " + payload.Elements + " name=pay" +
                        QByteArray::number(n++);
      layout->Description += (layout->Description.isEmpty() ? "" : ", ") + QString::fromUtf8(payload.Label);
    };
    if (videoPayload) branch("video", *videoPayload);
    if (audioPayload) branch("audio", *audioPayload);
    layout->Launch += " )";
    layout->Description += videoPayload ? (audioPayload ? "" : ", no audio") : ", no video";
  }
  for (GstCaps* caps : {container, video, audio})
    if (caps) gst_caps_unref(caps);
  if (top) gst_discoverer_stream_info_unref(top);
  g_object_unref(info);
  return layout;
}

// Seeks with the segment flag end in SEGMENT_DONE instead of EOS, and a further segment seek
// from there continues the running time, so the clients see one stream without end.
bool SegmentSeek(GstElement* demuxer) {
  return gst_element_seek(demuxer, 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_SEGMENT, GST_SEEK_TYPE_SET, 0,
                          GST_SEEK_TYPE_NONE, -1);
}

GstElement* Demuxer(GstElement* bin) { return gst_bin_get_by_name(GST_BIN(bin), kDemuxer); }

// On a streaming thread: the next round's seek is left to the main context, as a seek from a
// streaming thread can deadlock.
void OnSegmentDone(GstBus*, GstMessage* message, gpointer) {
  if (!GST_IS_BIN(GST_MESSAGE_SRC(message))) return;
  GstElement* demuxer = Demuxer(GST_ELEMENT(GST_MESSAGE_SRC(message)));
  if (!demuxer) return;
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        if (!SegmentSeek(GST_ELEMENT(data))) qWarning("rtsp: cannot loop %s", GST_OBJECT_NAME(data));
        return G_SOURCE_REMOVE;
      },
      demuxer, gst_object_unref);
}

void OnMediaPrepared(GstRTSPMedia* media, gpointer) {
  GstElement* element = gst_rtsp_media_get_element(media);
  GstObject* pipeline = gst_object_get_parent(GST_OBJECT(element));
  if (pipeline) {
    GstBus* bus = gst_element_get_bus(GST_ELEMENT(pipeline));
    gst_bus_enable_sync_message_emission(bus);
    g_signal_connect(bus, "sync-message::segment-done", G_CALLBACK(OnSegmentDone), nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
  }
  gst_object_unref(element);
}

void OnMediaConfigure(GstRTSPMediaFactory* factory, GstRTSPMedia* media, gpointer) {
  // A fault finds the sessions of its stream by their media.
  g_object_set_data(G_OBJECT(media), kStreamKey, g_object_get_data(G_OBJECT(factory), kStreamKey));
  g_signal_connect(media, "prepared", G_CALLBACK(OnMediaPrepared), nullptr);
}

TStream* StreamData(gpointer object) { return static_cast<TStream*>(g_object_get_data(G_OBJECT(object), kStreamKey)); }

// Turns sending to the session media's client on or off without the session knowing: the
// pipeline keeps its pace, only nothing (RTP nor RTCP) leaves for that client.
void SetSending(GstRTSPSessionMedia* sessionMedia, bool on) {
  GPtrArray* transports = gst_rtsp_session_media_get_transports(sessionMedia);
  for (guint i = 0; i < transports->len; ++i)
    gst_rtsp_stream_transport_set_active(GST_RTSP_STREAM_TRANSPORT(g_ptr_array_index(transports, i)), on);
  g_ptr_array_unref(transports);
}

// A freeze takes away the transports of a playing session media once; only those are given back.
bool Freeze(GstRTSPSessionMedia* sessionMedia) {
  if (g_object_get_data(G_OBJECT(sessionMedia), kFrozenKey) ||
      gst_rtsp_session_media_get_rtsp_state(sessionMedia) != GST_RTSP_STATE_PLAYING)
    return false;
  SetSending(sessionMedia, false);
  g_object_set_data(G_OBJECT(sessionMedia), kFrozenKey, GINT_TO_POINTER(1));
  return true;
}

bool Thaw(GstRTSPSessionMedia* sessionMedia) {
  if (!g_object_get_data(G_OBJECT(sessionMedia), kFrozenKey)) return false;
  g_object_set_data(G_OBJECT(sessionMedia), kFrozenKey, nullptr);
  // A client that paused meanwhile had its transports taken away by the server itself.
  if (gst_rtsp_session_media_get_rtsp_state(sessionMedia) != GST_RTSP_STATE_PLAYING) return false;
  SetSending(sessionMedia, true);
  return true;
}

// The session medias of every session, with a reference each.
std::vector<GstRTSPSessionMedia*> SessionMedias(GstRTSPServer* server) {
  std::vector<GstRTSPSessionMedia*> result;
  GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(server);
  GList* sessions = gst_rtsp_session_pool_filter(pool, nullptr, nullptr);
  for (GList* s = sessions; s; s = s->next) {
    GList* medias = gst_rtsp_session_filter(GST_RTSP_SESSION(s->data), nullptr, nullptr);
    for (GList* m = medias; m; m = m->next) result.push_back(GST_RTSP_SESSION_MEDIA(m->data));
    g_list_free(medias);  // the references move to the result
  }
  g_list_free_full(sessions, g_object_unref);
  g_object_unref(pool);
  return result;
}

bool Affects(const TRtspFault& fault, const TStream* stream) {
  return stream && (fault.Path.empty() || stream->Name == QString::fromStdString(fault.Path));
}

// Names that need no escaping in an address.
bool PlainName(const QString& name) {
  static const QRegularExpression plain("^[A-Za-z0-9][A-Za-z0-9._-]*$");
  return plain.match(name).hasMatch();
}

// ---- authentication ---------------------------------------------------------------------------

// The server holds one GstRTSPAuth for every address, and GStreamer's offers every method it
// supports in each 401: so /basic/ would be offered digest too (which clients prefer), and the
// other addresses basic. This one offers each address its own method only.
struct VireoRtspAuth {
  GstRTSPAuth Parent;
};
struct VireoRtspAuthClass {
  GstRTSPAuthClass ParentClass;
};

G_DEFINE_TYPE(VireoRtspAuth, vireo_rtsp_auth, GST_TYPE_RTSP_AUTH)

void vireo_rtsp_auth_init(VireoRtspAuth*) {}

void GenerateAuthenticateHeader(GstRTSPAuth* auth, GstRTSPContext* context) {
  // The methods only choose the challenge: GStreamer checks credentials of either kind, and the
  // tokens' roles keep each address to its method.
  const bool basic = context->factory && g_object_get_data(G_OBJECT(context->factory), kBasicKey);
  gst_rtsp_auth_set_supported_methods(auth, basic ? GST_RTSP_AUTH_BASIC : GST_RTSP_AUTH_DIGEST);
  GST_RTSP_AUTH_CLASS(vireo_rtsp_auth_parent_class)->generate_authenticate_header(auth, context);
}

void vireo_rtsp_auth_class_init(VireoRtspAuthClass* klass) {
  GST_RTSP_AUTH_CLASS(klass)->generate_authenticate_header = GenerateAuthenticateHeader;
}

GstRTSPToken* RoleToken(const char* role) {
  return gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, role, nullptr);
}

GstRTSPAuth* MakeAuth(const TRtspCredentials& credentials) {
  GstRTSPAuth* auth = GST_RTSP_AUTH(g_object_new(vireo_rtsp_auth_get_type(), nullptr));
  gst_rtsp_auth_set_realm(auth, kRealm);
  const QByteArray user = credentials.User.toUtf8();
  const QByteArray password = credentials.Password.toUtf8();
  GstRTSPToken* anonymous = RoleToken(kAnonymousRole);
  gst_rtsp_auth_set_default_token(auth, anonymous);
  gst_rtsp_token_unref(anonymous);
  GstRTSPToken* digest = RoleToken(kDigestRole);
  gst_rtsp_auth_add_digest(auth, user.constData(), password.constData(), digest);
  gst_rtsp_token_unref(digest);
  GstRTSPToken* basic = RoleToken(kBasicRole);
  gchar* basicCredentials = gst_rtsp_auth_make_basic(user.constData(), password.constData());
  gst_rtsp_auth_add_basic(auth, basicCredentials, basic);
  g_free(basicCredentials);
  gst_rtsp_token_unref(basic);
  return auth;
}

// ---- looping ----------------------------------------------------------------------------------

// The media's PLAY seeks with the segment flag, so its file ends in SEGMENT_DONE and loops
// (OnSegmentDone). The media's own seek, not one of ours: the media holds off the requests until
// its streams have prerolled again, where a seek behind its back raced the PLAY, which found its
// streams at different segments and aborted the server. The first PLAY of a media also flushes,
// as the media skips a seek to where it already is, the start.
struct VireoRtspClient {
  GstRTSPClient Parent;
};
struct VireoRtspClientClass {
  GstRTSPClientClass ParentClass;
};

G_DEFINE_TYPE(VireoRtspClient, vireo_rtsp_client, GST_TYPE_RTSP_CLIENT)

void vireo_rtsp_client_init(VireoRtspClient*) {}

GstRTSPStatusCode AdjustPlayMode(GstRTSPClient*, GstRTSPContext* context, GstRTSPTimeRange**, GstSeekFlags* flags,
                                 gdouble*, GstClockTime*, gboolean*) {
  int seek = *flags | GST_SEEK_FLAG_SEGMENT;
  if (context->media && !g_object_get_data(G_OBJECT(context->media), kLoopingKey)) {
    g_object_set_data(G_OBJECT(context->media), kLoopingKey, GINT_TO_POINTER(1));
    seek |= GST_SEEK_FLAG_FLUSH;
  }
  *flags = static_cast<GstSeekFlags>(seek);
  return GST_RTSP_STS_OK;
}

void vireo_rtsp_client_class_init(VireoRtspClientClass* klass) {
  GST_RTSP_CLIENT_CLASS(klass)->adjust_play_mode = AdjustPlayMode;
}

// The server makes its clients of that class, set up as GStreamer's own are.
struct VireoRtspServer {
  GstRTSPServer Parent;
};
struct VireoRtspServerClass {
  GstRTSPServerClass ParentClass;
};

G_DEFINE_TYPE(VireoRtspServer, vireo_rtsp_server, GST_TYPE_RTSP_SERVER)

void vireo_rtsp_server_init(VireoRtspServer*) {}

GstRTSPClient* CreateClient(GstRTSPServer* server) {
  GstRTSPClient* client = GST_RTSP_CLIENT(g_object_new(vireo_rtsp_client_get_type(), nullptr));
  GstRTSPSessionPool* sessions = gst_rtsp_server_get_session_pool(server);
  gst_rtsp_client_set_session_pool(client, sessions);
  g_object_unref(sessions);
  GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
  gst_rtsp_client_set_mount_points(client, mounts);
  g_object_unref(mounts);
  gst_rtsp_client_set_content_length_limit(client, gst_rtsp_server_get_content_length_limit(server));
  GstRTSPAuth* auth = gst_rtsp_server_get_auth(server);
  gst_rtsp_client_set_auth(client, auth);
  if (auth) g_object_unref(auth);
  GstRTSPThreadPool* threads = gst_rtsp_server_get_thread_pool(server);
  gst_rtsp_client_set_thread_pool(client, threads);
  g_object_unref(threads);
  return client;
}

void vireo_rtsp_server_class_init(VireoRtspServerClass* klass) {
  GST_RTSP_SERVER_CLASS(klass)->create_client = CreateClient;
}

// ---- addresses ----------------------------------------------------------------------------------

// One address of a stream.
struct TVariant {
  const char* Prefix;  // before the name: "" or "auth/" ...
  const char* Role;    // the role allowed to play it; null: any client
  GstRTSPLowerTrans Protocols;
};

const TVariant kVariants[] = {
    {"", nullptr, static_cast<GstRTSPLowerTrans>(GST_RTSP_LOWER_TRANS_UDP | GST_RTSP_LOWER_TRANS_TCP)},
    {"auth/", kDigestRole, static_cast<GstRTSPLowerTrans>(GST_RTSP_LOWER_TRANS_UDP | GST_RTSP_LOWER_TRANS_TCP)},
    {"basic/", kBasicRole, static_cast<GstRTSPLowerTrans>(GST_RTSP_LOWER_TRANS_UDP | GST_RTSP_LOWER_TRANS_TCP)},
    {"udp/", nullptr, GST_RTSP_LOWER_TRANS_UDP},
};

// Every role may see that an address exists; only its own role may play it. The others get
// 401 with a challenge, as a camera answers a client without (the right) credentials.
GstRTSPPermissions* Permissions(const char* role) {
  GstRTSPPermissions* permissions = gst_rtsp_permissions_new();
  for (const char* r : {kAnonymousRole, kDigestRole, kBasicRole}) {
    const gboolean plays = !role || g_str_equal(role, r);
    gst_rtsp_permissions_add_role(permissions, r, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                  GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, plays, nullptr);
  }
  return permissions;
}

}  // namespace

TRtspServer::TRtspServer(const QString& mediaDir, TRtspCredentials credentials)
    : FMediaDir(mediaDir), FCredentials(std::move(credentials)) {}

TRtspServer::~TRtspServer() {
  if (!FServer) return;
  // Closing every client ends its sessions, and with them their pipelines, before the server goes.
  gst_rtsp_server_client_filter(
      FServer, [](GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REMOVE; }, nullptr);
  if (FSource != 0) g_source_remove(FSource);
  if (FMounts) g_object_unref(FMounts);
  g_object_unref(FServer);
  gst_rtsp_thread_pool_cleanup();
}

quint16 TRtspServer::Listen(quint16 port, QString* error) {
  GError* gstError = nullptr;
  if (!gst_init_check(nullptr, nullptr, &gstError)) {
    *error = QStringLiteral("cannot start GStreamer: %1").arg(gstError ? gstError->message : "unknown error");
    g_clear_error(&gstError);
    return 0;
  }
  for (const char* name : {"filesrc", "qtdemux", "matroskademux", "queue", "h265parse", "rtph264pay", "rtph265pay",
                           "rtpjpegpay", "rtpmp4gpay", "rtppcmupay", "rtppcmapay", "rtpbin", "udpsink", "appsink"}) {
    GstElementFactory* factory = gst_element_factory_find(name);
    if (!factory) {
      *error = QStringLiteral("the GStreamer element %1 is missing; scripts/setup.sh installs it").arg(name);
      return 0;
    }
    gst_object_unref(factory);
  }

  FServer = GST_RTSP_SERVER(g_object_new(vireo_rtsp_server_get_type(), nullptr));
  // Clients are handled in the server's own context, not on a thread of the pool: the faults
  // change sessions and clients from here, and must not race their requests.
  GstRTSPThreadPool* threads = gst_rtsp_server_get_thread_pool(FServer);
  gst_rtsp_thread_pool_set_max_threads(threads, 0);
  g_object_unref(threads);
  gst_rtsp_server_set_address(FServer, "127.0.0.1");
  gst_rtsp_server_set_service(FServer, QByteArray::number(port).constData());
  GstRTSPAuth* auth = MakeAuth(FCredentials);
  gst_rtsp_server_set_auth(FServer, auth);
  g_object_unref(auth);
  FMounts = gst_rtsp_server_get_mount_points(FServer);
  Mount();
  g_signal_connect(FServer, "client-connected", G_CALLBACK(+[](GstRTSPServer*, GstRTSPClient* client, gpointer self) {
                     static_cast<TRtspServer*>(self)->OnClientConnected(client);
                   }),
                   this);
  FSource = gst_rtsp_server_attach(FServer, nullptr);
  if (FSource == 0) {
    *error = QStringLiteral("cannot listen for RTSP on 127.0.0.1:%1").arg(port);
    return 0;
  }
  FPort = static_cast<quint16>(gst_rtsp_server_get_bound_port(FServer));

  if (!QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib")) {
    // Qt built or started without GLib: then the default context is run from here.
    QObject::connect(&FPump, &QTimer::timeout, [] {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
    });
    FPump.start(10);
  }
  return FPort;
}

QString TRtspServer::Base() const { return QStringLiteral("rtsp://127.0.0.1:%1").arg(FPort); }

void TRtspServer::Mount() {
  if (FMediaDir.isEmpty()) return;
  GError* error = nullptr;
  GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
  if (!discoverer) {
    qWarning("rtsp: no stream is served: %s", error ? error->message : "cannot probe the media");
    g_clear_error(&error);
    return;
  }
  // The UDP ports a client is sent from, on loopback: without a pool GStreamer binds them to
  // every address.
  GstRTSPAddressPool* pool = gst_rtsp_address_pool_new();
  gst_rtsp_address_pool_add_range(pool, "127.0.0.1", "127.0.0.1", kUdpFirstPort, kUdpLastPort, 0);

  const QDir dir(FMediaDir);
  for (const QString& file : dir.entryList({"*.mp4", "*.mkv"}, QDir::Files, QDir::Name)) {
    const QString name = QFileInfo(file).completeBaseName();
    if (!PlainName(name)) {
      qInfo("rtsp: %s is not served: its name needs escaping in an address", qPrintable(file));
      continue;
    }
    if (FStreams.contains(name)) {
      qInfo("rtsp: %s is not served: another file is the stream %s", qPrintable(file), qPrintable(name));
      continue;
    }
    QString why;
    const std::optional<TLayout> layout = Layout(discoverer, dir.absoluteFilePath(file), &why);
    if (!layout) {
      qInfo("rtsp: %s is not served: %s", qPrintable(file), qPrintable(why));
      continue;
    }
    auto stream = std::make_shared<TStream>();
    stream->Name = name;
    for (const TVariant& variant : kVariants) {
      GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
      gst_rtsp_media_factory_set_launch(factory, layout->Launch.constData());
      // Each client its own pipeline: one client's PLAY would otherwise seek everyone's stream.
      gst_rtsp_media_factory_set_shared(factory, FALSE);
      gst_rtsp_media_factory_set_protocols(factory, variant.Protocols);
      gst_rtsp_media_factory_set_address_pool(factory, pool);
      GstRTSPPermissions* permissions = Permissions(variant.Role);
      gst_rtsp_media_factory_set_permissions(factory, permissions);
      gst_rtsp_permissions_unref(permissions);
      // The streams live as long as the server, which outlives its factories' use.
      g_object_set_data(G_OBJECT(factory), kStreamKey, stream.get());
      if (g_strcmp0(variant.Role, kBasicRole) == 0) g_object_set_data(G_OBJECT(factory), kBasicKey, GINT_TO_POINTER(1));
      g_signal_connect(factory, "media-configure", G_CALLBACK(OnMediaConfigure), nullptr);
      const QByteArray path = (QStringLiteral("/") + variant.Prefix + name).toUtf8();
      gst_rtsp_mount_points_add_factory(FMounts, path.constData(), factory);
    }
    FStreams.insert(name, stream);
    qInfo("rtsp: %s is the stream %s (%s)", qPrintable(file), qPrintable(name), qPrintable(layout->Description));
  }
  g_object_unref(pool);
  g_object_unref(discoverer);
}

TStream* TRtspServer::StreamOf(const GstRTSPContext* context) const {
  if (!context->uri || !context->uri->abspath) return nullptr;
  GstRTSPMediaFactory* factory = gst_rtsp_mount_points_match(FMounts, context->uri->abspath, nullptr);
  if (!factory) return nullptr;
  TStream* stream = StreamData(factory);
  g_object_unref(factory);
  return stream;
}

// What clients do goes to the log, as everything else the platform sees. A stopped stream's
// requests are answered 503 before anything else happens.
void TRtspServer::OnClientConnected(GstRTSPClient* client) {
  qInfo("rtsp: client %p connected", static_cast<void*>(client));
  const auto refuseStopped = +[](GstRTSPClient* c, GstRTSPContext* context, gpointer self) -> GstRTSPStatusCode {
    TStream* stream = static_cast<TRtspServer*>(self)->StreamOf(context);
    if (!stream) return GST_RTSP_STS_OK;
    g_object_set_data(G_OBJECT(c), kStreamKey, stream);
    if (!stream->Stopped) return GST_RTSP_STS_OK;
    qInfo("rtsp: client %p refused, %s is stopped", static_cast<void*>(c), qPrintable(stream->Name));
    return GST_RTSP_STS_SERVICE_UNAVAILABLE;
  };
  for (const char* request : {"pre-describe-request", "pre-setup-request", "pre-play-request"})
    g_signal_connect(client, request, G_CALLBACK(refuseStopped), this);
  g_signal_connect(client, "play-request", G_CALLBACK(+[](GstRTSPClient* c, GstRTSPContext* context, gpointer self) {
                     const char* path = context->uri ? context->uri->abspath : nullptr;
                     qInfo("rtsp: client %p plays %s", static_cast<void*>(c), path ? path : "?");
                     // A frozen stream sends nothing, to old and new clients alike.
                     TStream* stream = static_cast<TRtspServer*>(self)->StreamOf(context);
                     if (stream && stream->Frozen && context->sessmedia && Freeze(context->sessmedia))
                       qInfo("rtsp: client %p gets nothing, %s is frozen", static_cast<void*>(c),
                             qPrintable(stream->Name));
                   }),
                   this);
  g_signal_connect(
      client, "closed",
      G_CALLBACK(+[](GstRTSPClient* c, gpointer) { qInfo("rtsp: client %p closed", static_cast<void*>(c)); }), nullptr);
}

std::optional<TRtspFaultResult> TRtspServer::Apply(const TRtspFault& fault, QString* error) {
  TRtspFaultResult result;
  for (const std::shared_ptr<TStream>& stream : FStreams)
    if (Affects(fault, stream.get())) result.Streams << stream->Name;
  if (result.Streams.isEmpty()) {
    *error = fault.Path.empty() ? QStringLiteral("no stream is served")
                                : QStringLiteral("no stream named \"%1\"").arg(QString::fromStdString(fault.Path));
    return std::nullopt;
  }
  for (const std::shared_ptr<TStream>& stream : FStreams) {
    if (!Affects(fault, stream.get())) continue;
    // Only resume undoes a stop or a freeze.
    stream->Stopped = fault.Mode == TRtspFaultMode::Stop || (stream->Stopped && fault.Mode != TRtspFaultMode::Resume);
    stream->Frozen = fault.Mode == TRtspFaultMode::Freeze || (stream->Frozen && fault.Mode != TRtspFaultMode::Resume);
  }

  if (fault.Mode == TRtspFaultMode::Stop) {
    // The stream's sessions end, also those over UDP, which would outlive their connection (a
    // client may come back to them) and go on sending.
    GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(FServer);
    struct TSessions {
      const TRtspFault* Fault;
      int Removed;
    } sessions{&fault, 0};
    gst_rtsp_session_pool_filter(
        pool,
        [](GstRTSPSessionPool*, GstRTSPSession* session, gpointer data) {
          auto* s = static_cast<TSessions*>(data);
          GList* medias = gst_rtsp_session_filter(session, nullptr, nullptr);
          bool affected = false;
          for (GList* m = medias; m; m = m->next) {
            GstRTSPMedia* media = gst_rtsp_session_media_get_media(GST_RTSP_SESSION_MEDIA(m->data));
            affected = affected || Affects(*s->Fault, StreamData(media));
          }
          g_list_free_full(medias, g_object_unref);
          if (!affected) return GST_RTSP_FILTER_KEEP;
          ++s->Removed;
          return GST_RTSP_FILTER_REMOVE;
        },
        &sessions);
    g_object_unref(pool);
    result.Sessions = sessions.Removed;
    // Then the connections that asked for the stream; with every stream, all of them.
    struct TClients {
      const TRtspFault* Fault;
      int Closed;
    } clients{&fault, 0};
    gst_rtsp_server_client_filter(
        FServer,
        [](GstRTSPServer*, GstRTSPClient* client, gpointer data) {
          auto* c = static_cast<TClients*>(data);
          if (!c->Fault->Path.empty() && !Affects(*c->Fault, StreamData(client))) return GST_RTSP_FILTER_KEEP;
          ++c->Closed;
          return GST_RTSP_FILTER_REMOVE;
        },
        &clients);
    result.Connections = clients.Closed;
  } else {
    for (GstRTSPSessionMedia* sessionMedia : SessionMedias(FServer)) {
      if (Affects(fault, StreamData(gst_rtsp_session_media_get_media(sessionMedia)))) {
        const bool changed = fault.Mode == TRtspFaultMode::Freeze ? Freeze(sessionMedia) : Thaw(sessionMedia);
        if (changed) ++result.Sessions;
      }
      g_object_unref(sessionMedia);
    }
  }
  qInfo("rtsp: %s %s: %d connections closed, %d sessions", RtspFaultModeName(fault.Mode),
        qPrintable(result.Streams.join(", ")), result.Connections, result.Sessions);
  return result;
}
