/*
 * Answers two named queries for the local endpoint. status builds one JSON object from the data
 * module, the process's own figures and the main form's presentation report. screenshot encodes
 * the main form's picture as base64 PNG text. Any other query, or a screenshot request while no
 * main form exists, yields nothing, so it is answered as unknown.
 */
#include "ui/TStatusQuery.h"

#include "core/DMs.h"
#include "platform/uProcessStats.h"
#include "ui/FrmMains.h"

#include <QBuffer>
#include <QCoreApplication>

TStatusQuery::TStatusQuery(TDM& dm, const TVireoWindowFactory& windows, QString version)
    : FDM(dm), FWindows(windows), FVersion(std::move(version)) {}

std::optional<QJsonObject> TStatusQuery::Answer(const QString& query) const {
  if (query == QLatin1String("status")) return QJsonObject{{QStringLiteral("status"), Status()}};
  if (query == QLatin1String("screenshot")) {
    TVireoMainForm* main = FWindows.MainForm();
    if (main == nullptr) return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    main->Screenshot().save(&buffer, "PNG");
    // Base64 keeps the binary PNG inside a JSON string, and its alphabet is plain ASCII, so
    // decoding it as Latin-1 is exact.
    return QJsonObject{{QStringLiteral("png"), QString::fromLatin1(png.toBase64())}};
  }
  return std::nullopt;
}

QJsonObject TStatusQuery::Status() const {
  const QDateTime now = QDateTime::currentDateTime();
  const QDateTime& lastMessage = FDM.LastMessageAt();
  // uptimeSeconds counts from the creation of this object, which FStartedAt records, not from the
  // start of the process. lastMessageAt is JSON null until a message has arrived.
  QJsonObject status{
      {QStringLiteral("version"), FVersion},
      {QStringLiteral("pid"), static_cast<qint64>(QCoreApplication::applicationPid())},
      {QStringLiteral("startedAt"), FStartedAt.toString(Qt::ISODate)},
      {QStringLiteral("uptimeSeconds"), FStartedAt.secsTo(now)},
      {QStringLiteral("connected"), FDM.Connected()},
      {QStringLiteral("loggedIn"), FDM.LoginForm() != nullptr && FDM.LoginForm()->LoggedIn()},
      {QStringLiteral("terminal"), FDM.IniParams().SvrUser},
      {QStringLiteral("server"), QStringLiteral("%1:%2").arg(FDM.IniParams().SvrHost).arg(FDM.IniParams().SvrPort)},
      {QStringLiteral("lastMessageAt"),
       lastMessage.isValid() ? QJsonValue(lastMessage.toString(Qt::ISODate)) : QJsonValue()},
  };
  // The CPU and memory members appear only when the process's figures can be read; otherwise both
  // are absent.
  if (const auto own = ReadProcessStats(QCoreApplication::applicationPid())) {
    status.insert(QStringLiteral("cpuSeconds"), own->CpuSeconds);
    status.insert(QStringLiteral("memoryBytes"), own->RssBytes);
  }
  if (TVireoMainForm* main = FWindows.MainForm()) {
    const QJsonObject presentation = main->PresentationStatus();
    // The presentation members are copied in one by one, and a member with the same key as one
    // above replaces it.
    for (auto it = presentation.begin(); it != presentation.end(); ++it) status.insert(it.key(), it.value());
  }
  return status;
}
