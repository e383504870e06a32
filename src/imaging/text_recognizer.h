#pragma once

#include "imaging/text_engine.h"

#include <QImage>
#include <QStringList>

#include <memory>
#include <optional>

namespace corvalen {

// Tesseract with the English data, its LSTM engine (the accurate one), its dictionary for language
// correction and automatic page segmentation, from the text-recognition module, which the first instance
// loads. Initialising takes a while, so keep one instance; it is not safe to use from two threads at once.
class TextRecognizer {
public:
    TextRecognizer();
    ~TextRecognizer();

    TextRecognizer(const TextRecognizer&) = delete;
    TextRecognizer& operator=(const TextRecognizer&) = delete;

    // The text lines found in reading order, as Tesseract gives them; none when the module or Tesseract
    // could not be set up or the recognition failed.
    std::optional<QStringList> lines(const QImage& image);

    // Each line trimmed, the empty ones dropped, the rest joined by single line feeds.
    static QString joined(const QStringList& lines);

private:
    std::unique_ptr<TextEngine> m_engine;
};

} // namespace corvalen
