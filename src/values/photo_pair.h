#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace corvalen {

// One print of the review queue: its front scan and, when the folder scan paired one, its back scan.
// Both are absolute file paths.
class PhotoPair {
public:
    explicit PhotoPair(QString front, std::optional<QString> back = std::nullopt)
        : m_front(std::move(front)), m_back(std::move(back))
    {
    }

    const QString& front() const { return m_front; }
    const std::optional<QString>& back() const { return m_back; }

    // The identity of a pair in lists: its front.
    const QString& id() const { return m_front; }
    bool hasBack() const { return m_back.has_value(); }
    // The front, then the back when there is one.
    QStringList urls() const;
    // The front's file name with its extension; names the print on screen and in the session file.
    QString displayName() const;

    friend bool operator==(const PhotoPair&, const PhotoPair&) = default;

private:
    QString m_front;
    std::optional<QString> m_back;
};

size_t qHash(const PhotoPair& pair, size_t seed = 0) noexcept;

} // namespace corvalen

template <>
struct std::hash<corvalen::PhotoPair> {
    size_t operator()(const corvalen::PhotoPair& pair) const noexcept { return corvalen::qHash(pair); }
};
