#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;

namespace corvalen {

class CardFieldBackground;
class ThemeText;

// One short entry field of a panel: a frameless, centred line edit of a fixed width on the shared field
// background, padded above and below, with an optional title centred under it.
class EntrySegment : public QWidget {
    Q_OBJECT
public:
    EntrySegment(const QString& placeholder, const QFont& font, int width, int verticalPadding,
                 QWidget* parent = nullptr);

    QLineEdit* editor() const { return m_editor; }
    CardFieldBackground* background() const { return m_background; }
    void setTitle(const QString& title);
    // Shows `text` unless the editor already does, keeping the caret where the user left it.
    void showText(const QString& text);

private:
    QLineEdit* m_editor;
    CardFieldBackground* m_background;
    ThemeText* m_title = nullptr;
};

} // namespace corvalen
