#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace corvalen {

// A typed key-value store for settings and small state. Values keep their type: text (QString),
// integer (qint64), double, boolean, data (QByteArray) or a list of data (QByteArrayList), so a
// month stored as the text "7" never reads as an integer. Main thread only.
class DefaultsStore {
public:
    virtual ~DefaultsStore() = default;

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant object(const QString& key) const;
    // Values used for keys that hold nothing; kept in memory, never written.
    void registerDefaults(const QVariantHash& defaults);

    // Text, or the decimal form of a stored number.
    std::optional<QString> string(const QString& key) const;
    // Only a stored integer; any other type reads as absent.
    std::optional<qint64> integer(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    // Empty unless the stored value is a list of data.
    QByteArrayList dataList(const QString& key) const;
    // A number's truth; false when absent or of another type.
    bool boolean(const QString& key) const;
    // A number's value; 0 when absent or of another type.
    double real(const QString& key) const;

    void setString(const QString& key, const QString& value);
    void setInteger(const QString& key, qint64 value);
    void setReal(const QString& key, double value);
    void setBoolean(const QString& key, bool value);
    void setData(const QString& key, const QByteArray& value);
    void setDataList(const QString& key, const QByteArrayList& value);
    void remove(const QString& key);

    // Told the message when a change could not be made lasting; the value stays in memory.
    void setWriteFailureHandler(std::function<void(const QString&)> handler) { m_writeFailed = std::move(handler); }

protected:
    // The value stored under the key (one of the six types), or an invalid QVariant.
    virtual QVariant storedValue(const QString& key) const = 0;
    // Stores the value; an invalid QVariant removes the key.
    virtual void storeValue(const QString& key, const QVariant& value) = 0;
    void reportWriteFailure(const QString& message) const
    {
        if (m_writeFailed)
            m_writeFailed(message);
    }

private:
    QVariantHash m_registered;
    std::function<void(const QString&)> m_writeFailed;
};

} // namespace corvalen
