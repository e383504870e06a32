#pragma once

#include <QImage>
#include <QStringList>

#include <optional>

namespace corvalen {

// A text recogniser inside the text-recognition module (Tesseract), which is loaded only when the
// first back is read: its libraries would otherwise slow every start of the application.
class TextEngine {
public:
    // The module's factory: a new engine, or null when it could not be set up.
    using Factory = TextEngine* (*)();
    static constexpr const char* moduleName = "corvalen_tesseract";
    static constexpr const char* factoryName = "corvalen_create_text_engine";

    virtual ~TextEngine() = default;

    // The text lines in reading order; none when the recognition failed. Not safe from two threads at once.
    virtual std::optional<QStringList> lines(const QImage& image) = 0;
};

} // namespace corvalen
