#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace corvalen {

// The text recognised on the backs of the open folder, read one back at a time on one background
// thread, the current print's back first. Lives on the GUI thread; results stay in memory until reset.
class OcrStore : public QObject {
    Q_OBJECT

public:
    // Reads one back, blocking; runs on the text-recognition pool. Tests pass a fake.
    using Recognizer = std::function<QString(const QString& path)>;

    explicit OcrStore(QObject* parent = nullptr);
    explicit OcrStore(Recognizer recognizer, QObject* parent = nullptr);
    // Waits for the read under way, whichever store started it: a recogniser still running while the
    // process ends its static objects corrupts memory. The application calls it before it returns.
    static void finishReads();

    // The text of each back read so far; an empty text means nothing was found or reading failed.
    const QHash<QString, QString>& results() const { return m_results; }
    // The back being read now.
    const std::optional<QString>& reading() const { return m_reading; }
    const QStringList& pending() const { return m_pending; }
    bool isWorking() const { return m_isWorking; }

    // The recognised text, or none while the back has not been read.
    std::optional<QString> text(const QString& back) const;
    // Not read yet, and being read now or waiting.
    bool isPending(const QString& back) const;

    // Replaces the waiting list with those of the backs (in their order) not read and not being read
    // since the last reset, and starts the next read when none is under way.
    void prioritize(const QStringList& backs);
    // Drops the results and every waiting occurrence of these files; a read under way goes on.
    void forget(const QStringList& paths);
    // Empties results and waiting list; a read under way runs to its end and its text is dropped.
    void reset();

    // The back's text lines (downsampled to 2000 pixels, upright), trimmed, empty ones dropped, joined by
    // line feeds; the empty text when the file cannot be read or recognition fails. Blocks; call it on
    // the text-recognition pool only.
    static QString recognize(const QString& path);

Q_SIGNALS:
    void resultsChanged();
    void readingChanged();

private:
    void pump();
    bool isBeingReadForNow(const QString& back) const;
    void start(const QString& path);
    void finish(const QString& path, int generation, const QString& text);

    Recognizer m_recognizer;
    QHash<QString, QString> m_results;
    std::optional<QString> m_reading;
    QStringList m_pending;
    bool m_isWorking = false;
    // Bumped by reset(); a read stores its text only when it has not changed since the read started.
    int m_generation = 0;
    // The generation the read under way began in.
    int m_readingGeneration = 0;
};

} // namespace corvalen
