/*
 * Turns text lines into preview commands and the program's arguments into preview options, and
 * reports each refusal through the error out-parameter. A line's first word is looked up in a
 * fixed verb table, which gives the command kind and says whether the rest of the line is kept.
 * ParsePreviewCommand then adds checks for loop and script. ParsePreviewOptions walks option and
 * value pairs, and it checks the window size against a pattern and a range.
 */
#include "TPreviewCommand.h"

#include <QRegularExpression>
#include <QStringList>

#include <map>

namespace {

// TakesArgument decides two things: whether extra text after the verb is refused, and whether the
// argument is kept in the result.
struct TVerb {
  TPreviewCommand::TKind Kind;
  bool TakesArgument;
};

// The table is a function-local static, so it is built once, on the first call.
const std::map<QString, TVerb>& Verbs() {
  static const std::map<QString, TVerb> verbs = {
      {"live", {TPreviewCommand::Live, true}},     {"stoplive", {TPreviewCommand::StopLive, false}},
      {"point", {TPreviewCommand::Point, true}},   {"loop", {TPreviewCommand::Loop, true}},
      {"list", {TPreviewCommand::List, false}},    {"preload", {TPreviewCommand::Preload, true}},
      {"notice", {TPreviewCommand::Notice, true}}, {"cancel", {TPreviewCommand::Cancel, false}},
      {"script", {TPreviewCommand::Script, true}}, {"quit", {TPreviewCommand::Quit, false}},
  };
  return verbs;
}

}  // namespace

std::optional<TPreviewCommand> ParsePreviewCommand(const QString& line, QString* error) {
  QString text = line;
  if (text.endsWith(u'\r')) text.chop(1);  // input written on Windows
  // A blank line returns nothing with the error cleared, so a caller can tell it from a refusal,
  // which always sets a message.
  if (text.trimmed().isEmpty()) {
    error->clear();
    return std::nullopt;
  }
  // The argument is the rest of the line after one space, unchanged: an address with a leading
  // blank is a case worth previewing.
  const qsizetype space = text.indexOf(u' ');
  // For example, "loop on" gives verb "loop" and argument "on", "list" gives a null argument, and
  // "live  x" keeps " x" with its leading space.
  const QString verb = space < 0 ? text : text.left(space);
  const QString argument = space < 0 ? QString() : text.mid(space + 1);
  const auto it = Verbs().find(verb);
  if (it == Verbs().end()) {
    *error = QStringLiteral("unknown command: %1").arg(verb);
    return std::nullopt;
  }
  // Trailing blanks after a verb that takes no argument are accepted: "quit " passes because the
  // trimmed rest is empty.
  if (!it->second.TakesArgument && space >= 0 && !argument.trimmed().isEmpty()) {
    *error = QStringLiteral("%1 takes no argument").arg(verb);
    return std::nullopt;
  }
  // The match is exact, so "loop On" and "loop on " are refused.
  if (it->second.Kind == TPreviewCommand::Loop && argument != u"on" && argument != u"off") {
    *error = QStringLiteral("loop takes on or off");
    return std::nullopt;
  }
  if (it->second.Kind == TPreviewCommand::Script && argument.trimmed().isEmpty()) {
    *error = QStringLiteral("script takes a script text");
    return std::nullopt;
  }
  // Verbs that take no argument always carry an empty argument, even when blanks followed them.
  return TPreviewCommand{it->second.Kind, it->second.TakesArgument ? argument : QString()};
}

std::optional<TPreviewOptions> ParsePreviewOptions(const QStringList& arguments, QString* error) {
  TPreviewOptions options;
  // An option may appear more than once, and the last value wins; a name without a following value
  // is refused.
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& name = arguments[i];
    if (name != u"--play-url" && name != u"--video-url" && name != u"--size") {
      *error = QStringLiteral("unknown option: %1").arg(name);
      return std::nullopt;
    }
    if (i + 1 >= arguments.size()) {
      *error = QStringLiteral("%1 needs a value").arg(name);
      return std::nullopt;
    }
    const QString& value = arguments[++i];
    if (name == u"--play-url") {
      options.PlayUrl = value;
    } else if (name == u"--video-url") {
      options.VideoUrl = value;
    } else {
      // At most five digits per side keeps toInt well inside int. The range check then refuses,
      // for example, "0x720" (width 0) and "20000x10".
      static const QRegularExpression kSize(QStringLiteral(R"(^(\d{1,5})x(\d{1,5})$)"));
      const QRegularExpressionMatch match = kSize.match(value);
      const int width = match.hasMatch() ? match.captured(1).toInt() : 0;
      const int height = match.hasMatch() ? match.captured(2).toInt() : 0;
      if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        *error = QStringLiteral("--size takes WIDTHxHEIGHT, e.g. 1280x720: %1").arg(value);
        return std::nullopt;
      }
      options.Size = QSize(width, height);
    }
  }
  return options;
}
