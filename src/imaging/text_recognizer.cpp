/*
 * Passes images to a text engine made by a plugin module and tidies the lines that come back.
 */
#include "imaging/text_recognizer.h"

#include "storage/plugin_module.h"

namespace corvalen {

TextRecognizer::TextRecognizer()
{
    if (const auto create = reinterpret_cast<TextEngine::Factory>(
            PluginModule::resolve(TextEngine::moduleName, TextEngine::factoryName)))
        m_engine.reset(create());
}

TextRecognizer::~TextRecognizer() = default;

std::optional<QStringList> TextRecognizer::lines(const QImage& image)
{
    // The engine is null when the module did not resolve or its factory gave null; each call then
    // answers none.
    if (!m_engine || image.isNull())
        return std::nullopt;
    return m_engine->lines(image);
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
