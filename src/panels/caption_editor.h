#pragma once

#include <QTextEdit>

namespace corvalen {

// The caption's plain-text editor: it grows from one to `maximumLines` lines and scrolls beyond.
// A bare Return is left to the window (it saves); Shift- or Alt-Return starts a new line.
class CaptionEditor : public QTextEdit {
    Q_OBJECT
public:
    explicit CaptionEditor(int maximumLines, QWidget* parent = nullptr);

    // Shows `text` unless it already does, keeping the caret where it was when it can. Showing is no
    // edit: the editor's own forms of the text (a no-break space as a space, CR LF as LF) go nowhere
    // until the user changes it.
    void showText(const QString& text);
    int shownLines() const;

Q_SIGNALS:
    // The user changed the text.
    void edited(const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    int m_maximumLines;
    QString m_shown;
    bool m_showing = false;
};

} // namespace corvalen
