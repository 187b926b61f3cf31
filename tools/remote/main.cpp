// vireo-remote: sends one message to the Vireo terminal of this user, as the classroom's other
// programs do, and reports by its exit status whether the terminal took it.

#include "ui/uRemoteMessages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>
#include <limits>
#include <optional>

namespace {

// Printed on stdout for --help or -h.
constexpr const char* kUsage =
    "usage: vireo-remote COMMAND\n"
    "Sends one message to the Vireo terminal of this user.\n"
    "commands:\n"
    "  stop-point            pause the on-demand player (message 0x40D, wParam 1)\n"
    "  stop-live             stop the live frame (message 0x40D, wParam 2)\n"
    "  exit                  end the terminal (message 0x435)\n"
    "  send MESSAGE WPARAM   any message; numbers in decimal or 0x hexadecimal\n"
    "  status                print the terminal's state as one JSON object: version, uptime,\n"
    "                        connection, login, the task on screen, the video players, the\n"
    "                        web pages' render processes, memory, the platform's last message\n"
    "  screenshot FILE.png   save what the terminal's screen shows\n"
    "exit status:\n"
    "  0  the terminal took the request\n"
    "  1  no terminal of this user is running\n"
    "  2  bad usage\n"
    "  3  the terminal refused the request (an unknown message) or gave no answer\n"
    "  4  the screenshot could not be written\n"
    "environment:\n"
    "  VIREO_REMOTE_NAME  the endpoint's name or socket path instead of the user's own\n"
    "                     (for tests and debugging)\n";

// Exit statuses, each matching one line of the usage text.
constexpr int kTookIt = 0;
constexpr int kNoTerminal = 1;
constexpr int kBadUsage = 2;
constexpr int kRefused = 3;
constexpr int kCannotWrite = 4;

// A connection not made within 2 s counts as no terminal running.
constexpr int kConnectTimeoutMs = 2000;
// One deadline covers all the reads of the answer, however many it takes.
constexpr int kAnswerTimeoutMs = 5000;

// Returns the status so callers can write return Fail(...).
int Fail(int status, const QString& message) {
  std::fprintf(stderr, "vireo-remote: %s\n", qPrintable(message));
  return status;
}

// A message to pass on, or a query with what to do with its answer.
struct TRequest {
  // Used only when Query is empty. The message must fit 32 bits; the wParam is a signed 64-bit
  // value.
  quint32 Message = 0;
  qint64 WParam = 0;
  QString Query;       // "status" or "screenshot" instead of a message
  QString OutputFile;  // where a screenshot goes
};

// Decimal (a minus sign allowed) or 0x hexadecimal, within [min, max]; nothing else, so that
// "1O37" or "0x" never turn into a number.
std::optional<qint64> ReadNumber(const QString& text, qint64 min, qint64 max) {
  static const QRegularExpression kDecimal(QStringLiteral("^-?[0-9]+$"));
  static const QRegularExpression kHex(QStringLiteral("^0[xX][0-9a-fA-F]+$"));
  bool ok = false;
  qint64 value = 0;
  // Hex is tried first, so "0x1F" is read in base 16. "-0x1" matches neither pattern, so ok stays
  // false and it is refused.
  if (kHex.match(text).hasMatch()) {
    value = text.mid(2).toLongLong(&ok, 16);
  } else if (kDecimal.match(text).hasMatch()) {
    value = text.toLongLong(&ok, 10);
  }
  // Values that toLongLong cannot hold fail through ok: "0xFFFFFFFFFFFFFFFF" is refused, so a
  // wParam of -1 must be written in decimal. 4294967296 parses but is above the message's maximum.
  if (!ok || value < min || value > max) return std::nullopt;
  return value;
}

std::optional<TRequest> ReadCommand(const QStringList& args, QString* error) {
  const QString command = args.value(0);
  const qsizetype operands = args.size() - 1;
  // Shared by the three commands that take no operands and send a fixed message and wParam.
  auto fixed = [&](quint32 message, qint64 wParam) -> std::optional<TRequest> {
    if (operands != 0) {
      *error = QStringLiteral("%1 takes no arguments").arg(command);
      return std::nullopt;
    }
    return TRequest{message, wParam, {}, {}};
  };
  if (command == QLatin1String("stop-point")) return fixed(kWmRemoteStop, kRemoteStopPoint);
  if (command == QLatin1String("stop-live")) return fixed(kWmRemoteStop, kRemoteStopLive);
  if (command == QLatin1String("exit")) return fixed(kWmRemoteExit, 0);
  if (command == QLatin1String("send")) {
    if (operands != 2) {
      *error = QStringLiteral("send takes MESSAGE and WPARAM");
      return std::nullopt;
    }
    const auto message = ReadNumber(args[1], 0, std::numeric_limits<quint32>::max());
    if (!message) {
      *error = QStringLiteral("bad MESSAGE \"%1\": a number from 0 to 0xFFFFFFFF").arg(args[1]);
      return std::nullopt;
    }
    // The full qint64 range is allowed, so only a text that fails to parse is refused.
    const auto wParam = ReadNumber(args[2], std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    if (!wParam) {
      *error = QStringLiteral("bad WPARAM \"%1\": a 64-bit number").arg(args[2]);
      return std::nullopt;
    }
    return TRequest{static_cast<quint32>(*message), *wParam, {}, {}};
  }
  if (command == QLatin1String("status")) {
    if (operands != 0) {
      *error = QStringLiteral("status takes no arguments");
      return std::nullopt;
    }
    // A non-empty Query makes main send a query in place of a message.
    return TRequest{0, 0, command, {}};
  }
  if (command == QLatin1String("screenshot")) {
    if (operands != 1 || args[1].isEmpty()) {
      *error = QStringLiteral("screenshot takes FILE.png");
      return std::nullopt;
    }
    return TRequest{0, 0, command, args[1]};
  }
  *error = command.isEmpty() ? QStringLiteral("no command") : QStringLiteral("unknown command \"%1\"").arg(command);
  return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  // Help is given only when it is the sole argument; "--help x" reaches ReadCommand and is an
  // unknown command.
  if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
    std::fputs(kUsage, stdout);
    return kTookIt;
  }
  QString error;
  const std::optional<TRequest> request = ReadCommand(args, &error);
  if (!request) return Fail(kBadUsage, error + QStringLiteral(" (see vireo-remote --help)"));

  const QString name = RemoteEndpointName();
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(kConnectTimeoutMs)) {
    return Fail(kNoTerminal,
                QStringLiteral("no Vireo terminal of this user is running (%1: %2)").arg(name, socket.errorString()));
  }

  // A message goes out as two integers, and a query as its name alone.
  const QJsonObject line = request->Query.isEmpty()
                               ? QJsonObject{{QStringLiteral("message"), static_cast<qint64>(request->Message)},
                                             {QStringLiteral("wParam"), request->WParam}}
                               : QJsonObject{{QStringLiteral("query"), request->Query}};
  // One compact JSON object ending in a newline is the whole request.
  socket.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
  // The answer is one line; a screenshot's takes several reads.
  QByteArray received;
  const QDeadlineTimer deadline(kAnswerTimeoutMs);
  // Reads until a newline arrives or the 5 s deadline runs out; waitForReadyRead gets only the
  // time that remains.
  while (!received.contains('\n')) {
    received += socket.readAll();
    if (received.contains('\n') || !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) break;
  }
  received += socket.readAll();
  // Only the first line is parsed. Anything that is not a JSON object gives an empty object, so ok
  // is missing and the run ends with status 3.
  const QJsonObject answer = QJsonDocument::fromJson(received.left(received.indexOf('\n'))).object();
  const QJsonValue ok = answer.value(QStringLiteral("ok"));
  if (!ok.isBool()) return Fail(kRefused, QStringLiteral("no answer from the terminal at %1").arg(name));
  if (!ok.toBool()) {
    return Fail(
        kRefused,
        QStringLiteral("the terminal refused the request: %1").arg(answer.value(QStringLiteral("error")).toString()));
  }
  if (request->Query == QLatin1String("status")) {
    const QJsonObject status = answer.value(QStringLiteral("status")).toObject();
    // Only the status member is printed, indented, on stdout.
    std::fputs(QJsonDocument(status).toJson(QJsonDocument::Indented).constData(), stdout);
  } else if (request->Query == QLatin1String("screenshot")) {
    const QByteArray png = QByteArray::fromBase64(answer.value(QStringLiteral("png")).toString().toLatin1());
    // The decoded bytes must begin with the PNG signature; a missing or bad png member gives empty
    // or other bytes and is refused.
    if (!png.startsWith("\x89PNG")) return Fail(kRefused, QStringLiteral("the terminal sent no picture"));
    QSaveFile file(request->OutputFile);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
      return Fail(kCannotWrite, QStringLiteral("cannot write %1: %2").arg(request->OutputFile, file.errorString()));
  }
  return kTookIt;
}
