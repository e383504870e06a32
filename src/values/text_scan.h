#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace corvalen::TextScan {

// White space for the value parsers: the Unicode space separators and the tab, never a line break.
bool isWhiteSpace(QChar c);

// The text without white space at either end.
QStringView trimmed(QStringView text);

// The value of a non-empty run of ASCII digits; no value for anything else or for a run too large
// for a signed 64-bit integer.
std::optional<qint64> digitRun(QStringView text);

// The values of several digit runs; no value when any piece is not one.
std::optional<QList<qint64>> digitRuns(const QList<QStringView>& pieces);

// The pieces of the text between any of the given separators, empty pieces dropped.
QList<QStringView> pieces(QStringView text, QStringView separators);

} // namespace corvalen::TextScan
