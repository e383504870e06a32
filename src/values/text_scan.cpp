/*
 * Splits, trims and reads digits from text for the value parsers. trimmed and pieces return views
 * into the caller's text, which must outlive them.
 */
#include "values/text_scan.h"

#include <limits>

namespace corvalen::TextScan {

bool isWhiteSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpace(text[begin]))
        ++begin;
    while (end > begin && isWhiteSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

std::optional<qint64> digitRun(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tests before multiplying, so the sum cannot overflow: after 922337203685477580 a 7 still
        // fits, while an 8 gives no value.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<QList<qint64>> digitRuns(const QList<QStringView>& pieces)
{
    // An empty list of pieces gives an empty list, not a failure, so callers check the count
    // themselves.
    QList<qint64> values;
    for (const QStringView piece : pieces) {
        const auto value = digitRun(piece);
        if (!value)
            return std::nullopt;
        values.append(*value);
    }
    return values;
}

QList<QStringView> pieces(QStringView text, QStringView separators)
{
    QList<QStringView> result;
    qsizetype start = 0;
    // Runs one step past the last character so that the end closes the final piece; the size test
    // comes first and keeps text[i] in range.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !separators.contains(text[i]))
            continue;
        if (i > start)
            result.append(text.sliced(start, i - start));
        start = i + 1;
    }
    return result;
}

} // namespace corvalen::TextScan
