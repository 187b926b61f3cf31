#include "core/uReceivedLog.h"

#include "protocol/JsonDecoders.h"

QString TReceivedLog::Entry(const QString& body) {
  const std::size_t hash = qHash(body);
  if (const auto known = FKeyOfHash.constFind(hash); known != FKeyOfHash.cend()) {
    TLast& last = FLast[*known];
    if (last.Body == body) {
      ++last.Repeats;
      FLastKey = *known;
      FLastBytes = last.Bytes;
      return QStringLiteral("（与上一条相同：key %1，%2 字节，第 %3 次重复）")
          .arg(*known)
          .arg(last.Bytes)
          .arg(last.Repeats);
    }
  }
  const QString key = TDecoderJsonData().GetKey(body);
  TLast& last = FLast[key];
  if (!last.Body.isNull()) FKeyOfHash.remove(last.Hash);
  last = TLast{body, hash, body.toUtf8().size(), 0};
  FKeyOfHash.insert(hash, key);
  FLastKey = key;
  FLastBytes = last.Bytes;
  return body;
}

QString TReceivedLog::Mention() const {
  return QStringLiteral("（接收内容见上一条：key %1，%2 字节）").arg(FLastKey).arg(FLastBytes);
}
