/*
 * Keeps two suffix drafts in line edits and passes them to the model at set moments rather than at
 * each keystroke. Typing only runs refreshExample, which rebuilds the sample rows and the note
 * from the drafts. Focus changes reach followFocus, which tracks the field being edited in
 * m_editing and commits the one just left. Model changes come back through followModel, which
 * overwrites a field only while it is not being edited.
 */
#include "settings/pairing_settings.h"

#include "model/app_model.h"
#include "settings/divider.h"
#include "settings/rounded_fill.h"
#include "settings/settings_heading.h"
#include "theme/theme.h"

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace corvalen {

namespace {

const QString intro = QStringLiteral(
    "A scan whose name ends with the back suffix is filed as the back of the scan with the front suffix. "
    "Backs never get their own place in the queue: they are dated with their front.");
const QString bothSpellings = QStringLiteral(
    "A front with no suffix pairs too, and when a folder holds both spellings the back goes to the one "
    "carrying the front suffix. ");
const QString caseSensitive = QStringLiteral(
    "Matching is case sensitive, so IMG_0001_B.jpg does not pair with img_0001.jpg. Leave the back suffix "
    "empty to turn pairing off and review every scan on its own.");
const QString formats = QStringLiteral(
    "jpg, jpeg, tif, tiff, png, heic, heif. These are the formats whose tags can be rewritten without "
    "touching a pixel, so a date never costs picture quality.");

} // namespace

PairingSettings::PairingSettings(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(14);
    layout->addWidget(makeSettingsNote(intro, Theme::TextStyle::callout));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    const QFont body = Theme::font(Theme::TextStyle::body);
    grid->addWidget(new ThemeText(QStringLiteral("Front suffix"), body, Theme::Foreground::primary), 0, 0);
    grid->addWidget(m_front = makeField(Field::front), 0, 1);
    grid->addWidget(new ThemeText(QStringLiteral("Back suffix"), body, Theme::Foreground::primary), 1, 0);
    grid->addWidget(m_back = makeField(Field::back), 1, 1);
    // The empty third column takes the spare width, so the fields stay next to their labels.
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    auto* example = new RoundedFill(Ink(Theme::accent).withOpacity(0.08), 6);
    auto* exampleLayout = new QVBoxLayout(example);
    exampleLayout->setContentsMargins(10, 10, 10, 10);
    exampleLayout->setSpacing(5);
    exampleLayout->addWidget(m_heading = makeSettingsHeading(QString(), Theme::accent));
    m_rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(m_rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(5);
    exampleLayout->addWidget(m_rows);
    layout->addWidget(example);

    layout->addWidget(m_note = makeSettingsNote(QString(), Theme::TextStyle::caption));
    layout->addWidget(new Divider);
    auto* files = new QVBoxLayout;
    files->setSpacing(4);
    files->addWidget(makeSettingsHeading(QStringLiteral("FILES CORVALEN OPENS"), Theme::Foreground::tertiary));
    files->addWidget(makeSettingsNote(formats, Theme::TextStyle::caption));
    layout->addLayout(files);
    layout->addStretch(1);

    // The signal is application-wide, so followFocus also hears of moves between widgets outside
    // this tab.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { followFocus(now); });
    connect(&m_model, &AppModel::frontSuffixChanged, this, [this] { followModel(Field::front); });
    connect(&m_model, &AppModel::backSuffixChanged, this, [this] { followModel(Field::back); });
    // Runs last because it reads both fields and writes the heading, the rows and the note, which
    // must all exist by now.
    refreshExample();
}

PairingSettings::~PairingSettings()
{
    // The fields are children, deleted later by the base destructor, so their text can still be
    // read here and an uncommitted draft is not lost.
    commitBoth();
    // Focus moves while the fields are torn down must not reach a half-destroyed tab.
    disconnect(qApp, nullptr, this, nullptr);
}

QLineEdit* PairingSettings::makeField(Field field)
{
    // The initial text goes in before textChanged is connected; otherwise refreshExample would run
    // while the widgets it uses are still null.
    auto* editor = new QLineEdit(field == Field::front ? m_model.frontSuffix() : m_model.backSuffix());
    editor->setObjectName(field == Field::front ? "frontSuffix" : "backSuffix");
    editor->setAccessibleName(field == Field::front ? QStringLiteral("Front suffix") : QStringLiteral("Back suffix"));
    editor->setFixedWidth(120);
    connect(editor, &QLineEdit::returnPressed, this, [this, field] { commit(field); });
    // textChanged also fires for setText, so a value brought in by followModel refreshes the
    // example just as typing does.
    connect(editor, &QLineEdit::textChanged, this, &PairingSettings::refreshExample);
    return editor;
}

QLineEdit* PairingSettings::editor(Field field) const
{
    return field == Field::front ? m_front : m_back;
}

QString PairingSettings::frontDraft() const { return m_front->text(); }
QString PairingSettings::backDraft() const { return m_back->text(); }
QString PairingSettings::heading() const { return m_heading->text(); }
QString PairingSettings::note() const { return m_note->text(); }

void PairingSettings::commit(Field field)
{
    // As typed: a suffix may hold spaces on purpose. The model ignores its current text.
    if (field == Field::front)
        m_model.setFrontSuffix(m_front->text());
    else
        m_model.setBackSuffix(m_back->text());
}

void PairingSettings::commitBoth()
{
    commit(Field::front);
    commit(Field::back);
}

void PairingSettings::followFocus(QWidget* now)
{
    // Stays empty when the focus is on some other widget or, with a null pointer, on none.
    std::optional<Field> editing;
    if (now == m_front)
        editing = Field::front;
    else if (now == m_back)
        editing = Field::back;
    // A move between two widgets that are neither field compares empty with empty and commits
    // nothing.
    if (editing == m_editing)
        return;
    const std::optional<Field> before = m_editing;
    // Updated before the commit, because the commit can make the model signal a change, and
    // followModel must then see the field as no longer edited. Going from front to back first
    // records back, then commits front.
    m_editing = editing;
    if (before)
        commit(*before);
}

void PairingSettings::followModel(Field field)
{
    // An empty m_editing equals neither field, so both follow the model while the focus is
    // elsewhere; while front is edited, only back does.
    if (m_editing == field)
        return;
    editor(field)->setText(field == Field::front ? m_model.frontSuffix() : m_model.backSuffix());
}

void PairingSettings::changeEvent(QEvent* event)
{
    // ActivationChange arrives on gaining as well as on losing activation; only the loss commits.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        commitBoth();
    QWidget::changeEvent(event);
}

void PairingSettings::hideEvent(QHideEvent* event)
{
    commitBoth();
    QWidget::hideEvent(event);
}

QStringList PairingSettings::exampleRows(const QString& front, const QString& back)
{
    if (back.isEmpty())
        return {QStringLiteral("every scan is reviewed on its own")};
    // With "_a" and "_b" the first row reads photo_0001_a.jpg + photo_0001_b.jpg and the second
    // photo_0002.jpg + photo_0002_b.jpg. With an empty front suffix the first row already shows
    // the unsuffixed form, so the second is dropped.
    QStringList rows{QStringLiteral("photo_0001") + front + QStringLiteral(".jpg  +  photo_0001") + back
                     + QStringLiteral(".jpg")};
    if (!front.isEmpty())
        rows.append(QStringLiteral("photo_0002.jpg  +  photo_0002") + back + QStringLiteral(".jpg"));
    return rows;
}

QStringList PairingSettings::exampleRows() const
{
    QStringList rows;
    // The labels themselves hold the rows; children are listed in the order they were created,
    // which is the order shown.
    for (const ThemeText* row : m_rows->findChildren<ThemeText*>(QString(), Qt::FindDirectChildrenOnly))
        rows.append(row->text());
    return rows;
}

void PairingSettings::refreshExample()
{
    m_heading->setText(m_back->text().isEmpty() ? QStringLiteral("PAIRING IS OFF") : QStringLiteral("THESE PAIR"));
    // Deleted at once rather than with deleteLater, so that exampleRows() finds only the new
    // labels. A deleted child also leaves the layout by itself.
    qDeleteAll(m_rows->findChildren<ThemeText*>(QString(), Qt::FindDirectChildrenOnly));
    const QFont mono = Theme::monospacedFont(Theme::TextStyle::callout);
    for (const QString& row : exampleRows(m_front->text(), m_back->text()))
        m_rows->layout()->addWidget(new ThemeText(row, mono, Theme::Foreground::primary, m_rows));
    m_note->setText((m_front->text().isEmpty() ? QString() : bothSpellings) + caseSensitive);
}

} // namespace corvalen
