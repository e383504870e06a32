#pragma once

#include <QWidget>

#include <optional>

class QLineEdit;

namespace corvalen {

class AppModel;
class ThemeText;

// The pairing tab: drafts of the two suffixes, handed to the model (which rescans the folder) only on
// Return, when the focus leaves a field, when the settings window stops being active and when the tab
// goes away; the example and the note follow the drafts as they are typed.
class PairingSettings : public QWidget {
    Q_OBJECT
public:
    enum class Field { front, back };

    explicit PairingSettings(AppModel& model, QWidget* parent = nullptr);
    ~PairingSettings() override;

    QString frontDraft() const;
    QString backDraft() const;
    QString heading() const;
    QStringList exampleRows() const;
    QString note() const;

    static QStringList exampleRows(const QString& front, const QString& back);

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLineEdit* makeField(Field field);
    void commit(Field field);
    void commitBoth();
    void refreshExample();
    void followFocus(QWidget* now);
    void followModel(Field field);
    QLineEdit* editor(Field field) const;

    AppModel& m_model;
    QLineEdit* m_front = nullptr;
    QLineEdit* m_back = nullptr;
    ThemeText* m_heading = nullptr;
    QWidget* m_rows = nullptr;
    ThemeText* m_note = nullptr;
    std::optional<Field> m_editing;
};

} // namespace corvalen
