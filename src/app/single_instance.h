#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace corvalen {

// One running copy per user: the first copy listens on a socket in the user's runtime folder; a
// second copy that finds it asks it to come to the front and then exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString socketPath = standardSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString standardSocketPath();

    // True when another copy answered and was asked to show itself; false when this copy now listens.
    bool handOffToRunningCopy();

Q_SIGNALS:
    // Another copy was started.
    void showRequested();

private:
    bool listen();

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};

} // namespace corvalen
