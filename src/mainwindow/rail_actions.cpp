/*
 * Builds the rail's action controls and keeps them in step with the model. A click only calls the
 * model, and the buttons change no state of their own. The model's answer comes back through its
 * change signals, which all lead to one refresh that reads the problem, the current pair and the
 * working flag afresh. Because refresh rereads everything, the order in which the signals arrive
 * does not matter.
 */
#include "mainwindow/rail_actions.h"

#include "theme/problem_line.h"

#include "model/app_model.h"
#include "theme/primary_button_style.h"
#include "theme/shortcuts.h"
#include "theme/symbol_button.h"
#include "theme/theme.h"
#include "theme/theme_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvalen {

namespace {

// "Save and next" on the left, the Return key's sign on the right, across the button's width.
class SaveButton : public QPushButton {
public:
    static inline const QString label = QStringLiteral("Save and next");

    // The label is set as the accessible name and never as the button's text, so the style has no
    // text to paint under the one drawn here, while assistive tools can still name the button.
    SaveButton()
    {
        // The style paints the face; the label is drawn here, spread across the width.
        setAccessibleName(label);
        // Without a text of its own the button can't size itself to the label, so the height comes
        // from the label's font plus 9 pixels above and below.
        setFixedHeight(QFontMetrics(Theme::font(Theme::TextStyle::body, QFont::DemiBold)).height() + 18);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The face goes first, since anything painted before it would be covered.
        QPushButton::paintEvent(event);
        QPainter painter(this);
        painter.setFont(Theme::font(Theme::TextStyle::body, QFont::DemiBold));
        const QColor ink = PrimaryButtonStyle::labelColor(isEnabled(), this);
        painter.setPen(ink);
        const QRect inner = rect().adjusted(14, 0, -14, 0);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, label);
        QColor faint = ink;
        // The factor scales the ink's own alpha, so an ink that is already translucent gives a
        // fainter sign still: 0.4 becomes 0.3.
        faint.setAlphaF(ink.alphaF() * 0.75);
        painter.setPen(faint);
        painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("\u23CE"));
    }
};

} // namespace

RailActions::RailActions(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 14);
    layout->setSpacing(10);

    auto* line = new ProblemLine;
    m_problemRow = line;
    m_problem = line->text();
    layout->addWidget(m_problemRow);

    m_save = new SaveButton;
    m_save->setObjectName("saveAndNext");
    PrimaryButtonStyle::apply(m_save);
    // A click leaves the keyboard focus in the field that has it.
    m_save->setFocusPolicy(Qt::NoFocus);
    connect(m_save, &QPushButton::clicked, this, [this] { m_model.saveAndNext(); });
    layout->addWidget(m_save);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_skip = new QPushButton(QStringLiteral("Skip"));
    m_skip->setObjectName("skip");
    m_skip->setFocusPolicy(Qt::NoFocus);
    connect(m_skip, &QPushButton::clicked, this, [this] { m_model.skipAndNext(); });
    row->addWidget(m_skip);
    row->addStretch(1);
    auto* trash = new SymbolButton(QStringLiteral("trash"), 12, Theme::Foreground::secondary);
    trash->setLabel(QStringLiteral("Move to Trash"), Theme::font(Theme::TextStyle::callout), 4);
    trash->setObjectName("moveToTrash");
    trash->setToolTip(QStringLiteral("Move this scan and its back to the Trash (%1)")
                          .arg(Shortcuts::text(Shortcuts::moveToTrash())));
    trash->setCursor(Qt::PointingHandCursor);
    // This only raises the model's confirmation flag; nothing is moved by the click itself.
    connect(trash, &QAbstractButton::clicked, this, [this] { m_model.setConfirmingTrash(true); });
    m_trash = trash;
    row->addWidget(trash);
    layout->addLayout(row);

    connect(&m_model, &AppModel::problemChanged, this, &RailActions::refresh);
    connect(&m_model, &AppModel::isWorkingChanged, this, &RailActions::refresh);
    connect(&m_model, &AppModel::indexChanged, this, &RailActions::refresh);
    connect(&m_model, &AppModel::queueChanged, this, &RailActions::refresh);
    connect(&m_model, &AppModel::folderChanged, this, &RailActions::refresh);
    // The signals report changes only, so the first state is read here, once the problem row and
    // its text exist.
    refresh();
}

QString RailActions::problemText() const
{
    return m_problem->text();
}

void RailActions::refresh()
{
    const std::optional<QString>& problem = m_model.problem();
    m_problemRow->setVisible(problem.has_value());
    m_problem->setText(problem.value_or(QString()));
    // Disabling the whole widget disables the buttons with it. The problem row's visibility is set
    // apart from this, so a problem can still show while an action runs.
    setEnabled(m_model.currentPair().has_value() && !m_model.isWorking());
}

} // namespace corvalen
