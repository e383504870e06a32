/*
 * Builds the settings tab that chooses where stamped dates go, into the scans or into copies, and
 * which month and day complete a partial date. Control runs in a loop through the model: a click
 * or a picked item only calls the model, the model's change signal calls one of the three show
 * methods, and that method updates the widgets. Those updates don't emit the clicked or activated
 * signals the tab listens to, so the loop ends there. HeadElidedText sits outside the unnamed
 * namespaces because the header declares it as a member's type.
 */
#include "settings/saving_settings.h"

#include "model/app_model.h"
#include "settings/divider.h"
#include "settings/rounded_fill.h"
#include "settings/settings_heading.h"
#include "settings/symbol_view.h"
#include "theme/theme.h"
#include "values/date_fill.h"
#include "values/partial_date.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace corvalen {

namespace {

const QString inPlaceNote = QStringLiteral(
    "Overwrite in place stamps the date onto the scans where they already are. The picture stays "
    "pixel-identical; JPEGs are never re-encoded.");
const QString copiesNote = QStringLiteral(
    "Copy to a folder leaves your originals untouched and writes a stamped copy, under the same filename, "
    "into a folder you pick.");

} // namespace

// One line of text cut at its head when too long, so a path's last components stay readable.
class HeadElidedText : public QWidget {
public:
    HeadElidedText(QFont font, Ink ink)
        : m_ink(ink)
    {
        // The fixed height below is measured with fontMetrics, so the font has to be set first.
        setFont(font);
        // With its width hint ignored, a long path is cut to the room there is rather than
        // widening the tab.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(fontMetrics().height());
    }
    // Returns the full text, not the cut one; the cutting is done at each paint against the width
    // at that moment.
    QString text() const { return m_text; }
    void setText(const QString& text) { m_text = text; update(); }
    void setInk(Ink ink) { m_ink = ink; update(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(m_ink.resolve(this));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(m_text, Qt::ElideLeft, width()));
    }

private:
    QString m_text;
    Ink m_ink;
};

namespace {

QVBoxLayout* stack(int spacing)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A labelled pop-up of the given total width.
QWidget* labelledPicker(const QString& label, QComboBox* picker, int width)
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new ThemeText(label, Theme::font(Theme::TextStyle::body), Theme::Foreground::primary));
    row->addWidget(picker, 1);
    holder->setFixedWidth(width);
    return holder;
}

} // namespace

SavingSettings::SavingSettings(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(18);
    layout->addWidget(makeWriteModeBlock());
    layout->addWidget(new Divider);
    layout->addWidget(makeUnknownPartsBlock());
    layout->addWidget(m_copiesBlock = makeCopiesBlock());
    layout->addStretch(1);

    connect(&m_model, &AppModel::writeModeChanged, this, &SavingSettings::showWriteMode);
    connect(&m_model, &AppModel::unknownMonthChanged, this, &SavingSettings::showUnknownParts);
    connect(&m_model, &AppModel::unknownDayChanged, this, &SavingSettings::showUnknownParts);
    connect(&m_model, &AppModel::destinationFolderChanged, this, &SavingSettings::showFolder);
    // The signals report only later changes, so the first values are shown by hand. This has to
    // come after the make calls, which create the widgets these methods write to.
    showWriteMode();
    showUnknownParts();
    showFolder();
}

QWidget* SavingSettings::makeWriteModeBlock()
{
    auto* block = new QWidget;
    auto* layout = stack(18);
    block->setLayout(layout);
    auto* radios = stack(4);
    m_inPlace = new QRadioButton(QStringLiteral("Overwrite in place"));
    m_inPlace->setObjectName("inPlace");
    m_copies = new QRadioButton(QStringLiteral("Copy to a folder"));
    m_copies->setObjectName("copyToFolder");
    for (QRadioButton* radio : {m_inPlace, m_copies}) {
        radio->setFont(Theme::font(Theme::TextStyle::body));
        radios->addWidget(radio);
    }
    // A button group is exclusive by default, so checking one radio clears the other;
    // showWriteMode relies on this and checks just the one that applies.
    auto* group = new QButtonGroup(block);
    group->addButton(m_inPlace);
    group->addButton(m_copies);
    connect(m_inPlace, &QRadioButton::clicked, this, [this] { m_model.setWriteMode(WriteMode::inPlace); });
    connect(m_copies, &QRadioButton::clicked, this, [this] { m_model.setWriteMode(WriteMode::copyToFolder); });
    layout->addLayout(radios);

    auto* notes = stack(6);
    notes->addWidget(makeSettingsNote(inPlaceNote, Theme::TextStyle::callout));
    notes->addWidget(makeSettingsNote(copiesNote, Theme::TextStyle::callout));
    layout->addLayout(notes);
    return block;
}

QWidget* SavingSettings::makeUnknownPartsBlock()
{
    auto* block = new QWidget;
    block->setObjectName("unknownParts");
    auto* layout = stack(8);
    block->setLayout(layout);
    layout->addWidget(makeSettingsHeading(QStringLiteral("WHEN A DATE HAS NO"), Theme::Foreground::tertiary));

    m_month = new QComboBox;
    m_month->setObjectName("unknownMonth");
    // Each item carries its number as data, since its index is one lower: June sits at index 5 and
    // stores 6. The handlers below read that data, and showUnknownParts finds the item by it.
    for (int month = 1; month <= 12; ++month)
        m_month->addItem(monthName(month), month);
    m_day = new QComboBox;
    m_day->setObjectName("unknownDay");
    // All 31 days are offered whatever the month; exampleFor cuts a day that the month lacks.
    for (int day = 1; day <= 31; ++day)
        m_day->addItem(QString::number(day), day);
    connect(m_month, &QComboBox::activated, this, [this](int index) {
        m_model.setUnknownMonth(m_month->itemData(index).toLongLong());
    });
    connect(m_day, &QComboBox::activated, this, [this](int index) {
        m_model.setUnknownDay(m_day->itemData(index).toLongLong());
    });

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    // Its items' centres are aligned; the row itself starts at the leading edge like every other.
    row->addWidget(labelledPicker(QStringLiteral("Month"), m_month, 180));
    row->addWidget(labelledPicker(QStringLiteral("Day"), m_day, 120));
    // Takes the spare width, so the two pickers stay together at the leading edge.
    row->addStretch(1);
    layout->addLayout(row);
    // Stays empty until showUnknownParts writes the sentence.
    layout->addWidget(m_example = new ThemeText(QString(), Theme::font(Theme::TextStyle::caption),
                                                Theme::Foreground::secondary));
    return block;
}

QWidget* SavingSettings::makeCopiesBlock()
{
    auto* block = new QWidget;
    block->setObjectName("copiesBlock");
    auto* layout = stack(8);
    block->setLayout(layout);
    layout->addWidget(makeSettingsHeading(QStringLiteral("COPIES GO TO"), Theme::Foreground::tertiary));

    auto* folderRow = new RoundedFill(Ink(Theme::Foreground::primary).withOpacity(0.05), 6);
    auto* row = new QHBoxLayout(folderRow);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(m_folderSymbol = new SymbolView(QStringLiteral("folder"), 14, Theme::Foreground::tertiary));
    m_folder = new HeadElidedText(Theme::monospacedFont(Theme::TextStyle::callout), Theme::Foreground::secondary);
    m_folder->setObjectName("copiesFolder");
    // The stretch gives the path the width that the symbol and the button leave over.
    row->addWidget(m_folder, 1);
    row->addSpacing(8);
    auto* choose = new QPushButton(QStringLiteral("Choose\u2026"));
    choose->setObjectName("chooseCopiesFolder");
    connect(choose, &QPushButton::clicked, this, [this] { m_model.chooseDestinationFolder(); });
    row->addWidget(choose);
    layout->addWidget(folderRow);
    return block;
}

void SavingSettings::showWriteMode()
{
    const bool copies = m_model.writeMode() == WriteMode::copyToFolder;
    (copies ? m_copies : m_inPlace)->setChecked(true);
    // Hiding affects only the view: showFolder keeps the hidden row up to date, so it is right
    // when the block comes back.
    m_copiesBlock->setVisible(copies);
}

void SavingSettings::showUnknownParts()
{
    // A stored number outside the choices selects none; the fill then uses its default.
    m_month->setCurrentIndex(m_month->findData(m_model.unknownMonth()));
    m_day->setCurrentIndex(m_day->findData(m_model.unknownDay()));
    // The sentence is made from the model's numbers, not from the pickers, so there is still an
    // example when a picker has nothing selected.
    m_example->setText(exampleFor(m_model.unknownMonth(), m_model.unknownDay()));
}

void SavingSettings::showFolder()
{
    const std::optional<QString>& folder = m_model.destinationFolder();
    // The placeholder goes through the same text widget, so shownFolder returns it too; on screen
    // the weaker colour tells it from a path.
    m_folder->setText(folder ? *folder : QStringLiteral("No folder chosen yet"));
    m_folder->setInk(folder ? Theme::Foreground::primary : Theme::Foreground::secondary);
    m_folderSymbol->setInk(folder ? Ink(Theme::accent) : Ink(Theme::Foreground::tertiary));
}

QString SavingSettings::example() const { return m_example->text(); }
QString SavingSettings::shownFolder() const { return m_folder->text(); }
// isHidden asks for the block's own flag. isVisible would also be false while the window around it
// is not shown.
bool SavingSettings::showsCopiesBlock() const { return !m_copiesBlock->isHidden(); }

QString SavingSettings::monthName(qint64 month)
{
    const QLocale locale;
    // The range is checked on the 64-bit number before the cast to int, so a huge value cannot be
    // truncated into a valid month.
    if (month >= 1 && month <= 12)
        return locale.monthName(int(month), QLocale::LongFormat);
    return QString::number(month);
}

// Formats two dates of 1972 in the current locale, one with the year alone and one filled in. 1972
// is a leap year, so February can show its 29th.
QString SavingSettings::exampleFor(qint64 month, qint64 day)
{
    const DateFill fill(month, day);
    // Cuts the day to the month's length: a fill of February and 31 gives min(31, 29) = 29. The
    // results of make are dereferenced below without a check, so the numbers have to form a real
    // date.
    const int filledDay = std::min(fill.day(), PartialDate::daysInMonth(1972, fill.month()));
    const auto base = PartialDate::make(1972, std::nullopt, std::nullopt);
    const auto full = PartialDate::make(1972, fill.month(), filledDay);
    const QLocale locale;
    return base->displayString(locale) + QStringLiteral(" is stamped as ") + full->displayString(locale)
           + QStringLiteral(".");
}

} // namespace corvalen
