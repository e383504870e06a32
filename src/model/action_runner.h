#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <exception>
#include <utility>

namespace corvalen {

// Runs the model's file actions one at a time under a working state: the work runs elsewhere, and the
// steps after it run on this object's thread once it succeeded; a failure becomes a message.
class ActionRunner final : public QObject {
    Q_OBJECT

public:
    explicit ActionRunner(QObject* parent = nullptr) : QObject(parent) {}

    bool isWorking() const { return m_isWorking; }

    // `start` hands the work over and returns its future; `then` takes its result.
    template <typename Start, typename Then>
    void run(Start start, Then then);

    // The message of whatever a file action threw.
    static QString describe(const std::exception_ptr& error);

Q_SIGNALS:
    void isWorkingChanged();
    void started();
    void failed(const QString& message);

private:
    // A watcher owned by the runner, so a future that finishes after its owner is gone reaches nobody.
    template <typename T, typename Handler>
    void whenFinished(const QFuture<T>& future, Handler handler);
    void setWorking(bool working);

    bool m_isWorking = false;
};

template <typename T, typename Handler>
void ActionRunner::whenFinished(const QFuture<T>& future, Handler handler)
{
    auto* watcher = new QFutureWatcher<T>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, handler = std::move(handler)]() mutable {
        watcher->deleteLater();
        handler(watcher->future());
    });
    watcher->setFuture(future);
}

template <typename Start, typename Then>
void ActionRunner::run(Start start, Then then)
{
    setWorking(true);
    Q_EMIT started();
    whenFinished(start(), [this, then = std::move(then)](auto finished) mutable {
        try {
            finished.waitForFinished(); // rethrows what the work threw
            if (finished.resultCount() > 0)
                then(finished.result());
        } catch (...) {
            Q_EMIT failed(describe(std::current_exception()));
        }
        setWorking(false);
    });
}

} // namespace corvalen
