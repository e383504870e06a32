// The text-recognition module: Tesseract behind the application's TextEngine.

#include "imaging/text_engine.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>

namespace corvalen {

namespace {

// Keeps one initialised Tesseract instance for many images. Each call of lines replaces the
// instance's image and results without a lock, so calls must not overlap.
class TesseractEngine final : public TextEngine {
public:
    // Null when Tesseract or its English data cannot be set up.
    static TesseractEngine* create()
    {
        auto engine = std::make_unique<TesseractEngine>();
        // Tesseract's diagnostics would otherwise go to the terminal.
        engine->m_api.SetVariable("debug_file", "/dev/null");
        // A non-zero result means failure; the unique pointer then destroys the half-made engine.
        if (engine->m_api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
            return nullptr;
        engine->m_api.SetPageSegMode(tesseract::PSM_AUTO);
        return engine.release();
    }

    ~TesseractEngine() override { m_api.End(); }

    std::optional<QStringList> lines(const QImage& image) override
    {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        // The row length is passed separately because QImage pads rows to four bytes: a row 5
        // pixels wide holds 15 bytes but takes 16.
        m_api.SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
        const bool recognised = m_api.Recognize(nullptr) == 0;
        QStringList result;
        if (recognised) {
            // Scoped to this block so that the iterator is gone before Clear drops the results it
            // points into.
            const std::unique_ptr<tesseract::ResultIterator> line(m_api.GetIterator());
            // The loop reads before it advances, so a page without any line has to be caught
            // first.
            if (line && !line->Empty(tesseract::RIL_TEXTLINE)) {
                do {
                    // Tesseract hands over an array made with new[], which the caller must delete.
                    const std::unique_ptr<char[]> text(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
                    if (text)
                        result.append(QString::fromUtf8(text.get()));
                } while (line->Next(tesseract::RIL_TEXTLINE));
            }
        }
        // Reached after failure too; drops the image and results but keeps the language data for
        // the next call.
        m_api.Clear();
        // An empty list means a page without text, nullopt a failed recognition.
        return recognised ? std::optional(result) : std::nullopt;
    }

private:
    tesseract::TessBaseAPI m_api;
};

} // namespace

} // namespace corvalen

extern "C" Q_DECL_EXPORT corvalen::TextEngine* corvalen_create_text_engine()
{
    try {
        return corvalen::TesseractEngine::create();
    } catch (...) {
        return nullptr;
    }
}
