#pragma once

#include <QString>
#include <QWidget>

class QPushButton;

namespace corvalen {

class AppModel;
class CaptionEditor;
class CardFieldBackground;
class RailFocus;
class ThemeText;

// The caption panel of the side rail: the caption field, and under it the text read from the back of
// the print with "Use", or a line while the back is still being read.
class CaptionPanel : public QWidget {
    Q_OBJECT
public:
    static inline const QString readingText = QStringLiteral("Reading the back\u2026");

    CaptionPanel(AppModel& model, RailFocus& focus, QWidget* parent = nullptr);

    CaptionEditor* editor() const { return m_editor; }
    QWidget* backBlock() const { return m_backBlock; }
    ThemeText* backTextLabel() const { return m_backText; }
    QPushButton* useButton() const { return m_use; }
    QWidget* readingRow() const { return m_reading; }

private:
    QWidget* buildBackBlock();
    QWidget* buildReadingRow();
    void refresh();

    AppModel& m_model;
    RailFocus& m_focus;
    CaptionEditor* m_editor = nullptr;
    CardFieldBackground* m_field = nullptr;
    QWidget* m_backBlock = nullptr;
    ThemeText* m_backText = nullptr;
    QPushButton* m_use = nullptr;
    QWidget* m_reading = nullptr;
};

} // namespace corvalen
