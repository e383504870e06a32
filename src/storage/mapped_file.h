#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvalen {

// A file mapped into memory copy-on-write: only the pages read are loaded, and a change to the
// bytes stays in this process. A large scan is read this way when only its directories matter.
class MappedFile {
public:
    // Nothing when the file cannot be opened or mapped.
    static std::optional<MappedFile> open(const QString& filePath);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&&) = delete;
    MappedFile(const MappedFile&) = delete;
    ~MappedFile();

    // The mapped bytes, valid while this lives.
    QByteArray bytes() const { return QByteArray::fromRawData(m_data, m_size); }
    char* data() { return m_data; }
    qsizetype size() const { return m_size; }

private:
    MappedFile(char* data, qsizetype size) : m_data(data), m_size(size) {}

    char* m_data = nullptr;
    qsizetype m_size = 0;
};

} // namespace corvalen
