#pragma once

#include <QWidget>

class QComboBox;
class QRadioButton;

namespace corvalen {

class AppModel;
class HeadElidedText;
class SymbolView;
class ThemeText;

// The saving tab: in place or copies, the copies folder, and the month and day written for dates that
// lack them, each bound to the model directly.
class SavingSettings : public QWidget {
    Q_OBJECT
public:
    explicit SavingSettings(AppModel& model, QWidget* parent = nullptr);

    QString example() const;
    QString shownFolder() const;
    bool showsCopiesBlock() const;

    // The month's name in the current locale; a number outside 1 to 12 as it is.
    static QString monthName(qint64 month);
    // "1972 is stamped as June 15, 1972." for the fill the month and day give.
    static QString exampleFor(qint64 month, qint64 day);

private:
    QWidget* makeWriteModeBlock();
    QWidget* makeUnknownPartsBlock();
    QWidget* makeCopiesBlock();
    void showWriteMode();
    void showUnknownParts();
    void showFolder();

    AppModel& m_model;
    QRadioButton* m_inPlace = nullptr;
    QRadioButton* m_copies = nullptr;
    QComboBox* m_month = nullptr;
    QComboBox* m_day = nullptr;
    ThemeText* m_example = nullptr;
    QWidget* m_copiesBlock = nullptr;
    SymbolView* m_folderSymbol = nullptr;
    HeadElidedText* m_folder = nullptr;
};

} // namespace corvalen
