#include "imaging/text_recognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace corvalen {

TextRecognizer::TextRecognizer()
    : m_api(std::make_unique<tesseract::TessBaseAPI>())
{
    // Tesseract's diagnostics would otherwise go to the terminal.
    m_api->SetVariable("debug_file", "/dev/null");
    m_ready = m_api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) == 0;
    if (m_ready)
        m_api->SetPageSegMode(tesseract::PSM_AUTO);
}

TextRecognizer::~TextRecognizer()
{
    m_api->End();
}

std::optional<QStringList> TextRecognizer::lines(const QImage& image)
{
    if (!m_ready || image.isNull())
        return std::nullopt;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    m_api->SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
    const bool recognised = m_api->Recognize(nullptr) == 0;
    QStringList result;
    if (recognised) {
        const std::unique_ptr<tesseract::ResultIterator> line(m_api->GetIterator());
        if (line && !line->Empty(tesseract::RIL_TEXTLINE)) {
            do {
                const std::unique_ptr<char[]> text(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (text)
                    result.append(QString::fromUtf8(text.get()));
            } while (line->Next(tesseract::RIL_TEXTLINE));
        }
    }
    m_api->Clear();
    return recognised ? std::optional(result) : std::nullopt;
}

QString TextRecognizer::joined(const QStringList& lines)
{
    QStringList kept;
    for (const QString& line : lines) {
        if (const QString trimmed = line.trimmed(); !trimmed.isEmpty())
            kept.append(trimmed);
    }
    return kept.join(u'\n');
}

} // namespace corvalen
