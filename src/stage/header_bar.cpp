#include "stage/header_bar.h"

#include "model/app_model.h"
#include "stage/progress_readout.h"
#include "theme/shortcuts.h"
#include "theme/theme.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

namespace corvalen {
namespace {

constexpr double buttonSymbolSize = 13;
constexpr double folderSymbolSize = 14;

// "/scans/1974" gives "1974"; a path ending in a slash gives an empty name.
QString lastComponent(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The folder menu's button: the style would put its arrow in the lower corner; here it sits after the
// text, on the text's centre line.
class FolderMenuButton : public QToolButton {
public:
    static constexpr double arrowWidth = 7;
    static constexpr int arrowRoom = 12;

    using QToolButton::QToolButton;

    QSize sizeHint() const override { return QToolButton::sizeHint() + QSize(arrowRoom, 0); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.features &= ~QStyleOptionToolButton::HasMenu;
        if (option.state & (QStyle::State_Sunken | QStyle::State_On | QStyle::State_MouseOver))
            painter.drawPrimitive(QStyle::PE_PanelButtonTool, option);
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
        QStyleOptionToolButton label = option;
        label.rect = option.rect.adjusted(frame, frame, -frame - arrowRoom, -frame);
        painter.drawControl(QStyle::CE_ToolButtonLabel, label);

        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::foreground(Theme::Foreground::secondary, this), 1.5, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        const double middle = QRectF(label.rect).center().y();
        const double left = label.rect.right() + 3;
        const QPointF chevron[] = {{left, middle - 1.75}, {left + arrowWidth / 2, middle + 1.75},
                                   {left + arrowWidth, middle - 1.75}};
        painter.drawPolyline(chevron, 3);
    }
};

} // namespace

HeaderBar::HeaderBar(AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_folder(new FolderMenuButton(this)), m_menu(new QMenu(m_folder)),
      m_readout(new ProgressReadout(0, 0, this)),
      m_previous(makeButton(QString("Previous photo (← or %1)").arg(Shortcuts::text(Shortcuts::previousPhoto())),
                            "Previous photo")),
      m_next(makeButton(QString("Next photo (→ or %1)").arg(Shortcuts::text(Shortcuts::nextPhoto())), "Next photo")),
      m_settings(makeButton(QString("Settings (%1)").arg(Shortcuts::text(Shortcuts::settings())), "Settings"))
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_folder->setAutoRaise(true);
    m_folder->setPopupMode(QToolButton::InstantPopup);
    m_folder->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_folder->setFont(Theme::font(Theme::TextStyle::body, QFont::Medium));
    m_folder->setToolTip("Open a different folder of scans");
    m_folder->setAccessibleDescription("Open a different folder of scans");
    m_folder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_folder->setFocusPolicy(Qt::NoFocus);
    m_folder->setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &HeaderBar::rebuildFolderMenu);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding, 0, padding, 0);
    row->setSpacing(spacing);
    row->addWidget(m_folder);
    row->addStretch(1);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(m_settings);

    connect(m_previous, &QPushButton::clicked, &model, &AppModel::goPrevious);
    connect(m_next, &QPushButton::clicked, &model, &AppModel::goNext);
    connect(m_settings, &QPushButton::clicked, this, &HeaderBar::settingsRequested);
    for (auto changed : {&AppModel::folderChanged, &AppModel::indexChanged, &AppModel::queueChanged,
                         &AppModel::sessionChanged})
        connect(&model, changed, this, &HeaderBar::refresh);
    refreshSymbols();
    refresh();
}

QPushButton* HeaderBar::makeButton(const QString& help, const QString& name)
{
    auto* button = new QPushButton(this);
    button->setToolTip(help);
    button->setAccessibleName(name);
    button->setAccessibleDescription(help);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void HeaderBar::refresh()
{
    const std::optional<QString>& folder = m_model.folder();
    m_folder->setText(folder ? lastComponent(*folder) : QStringLiteral("Choose folder"));
    m_folder->setAccessibleName(m_folder->text());
    m_readout->setCounts(m_model.datedCount(), m_model.count());
    placeReadout();
    // The arrows stay enabled while a save runs: the model decides what moving means then.
    m_previous->setEnabled(m_model.index() > 0);
    // With 5 photos the last index is 4, and 4 < 4 turns this off; with none, count - 1 is -1 and
    // it is off at index 0 too.
    m_next->setEnabled(m_model.index() < m_model.count() - 1);
}

void HeaderBar::rebuildFolderMenu()
{
    // Drops the old actions, or each opening would add the list again.
    m_menu->clear();
    m_menu->addAction(QStringLiteral("Choose folder…"), &m_model, &AppModel::chooseFolder);
    const QStringList recent = m_model.recentFolders().mid(0, recentFolderLimit);
    if (recent.isEmpty())
        return;
    m_menu->addSeparator();
    m_menu->addSection(QStringLiteral("Recent folders"));
    // The lambda holds its own copy of the path, because the list is gone when the action runs.
    for (const QString& folder : recent)
        m_menu->addAction(lastComponent(folder), &m_model, [this, folder] { m_model.open(folder, true); });
}

void HeaderBar::refreshSymbols()
{
    const double ratio = devicePixelRatioF();
    const QColor ink = Theme::foreground(Theme::Foreground::primary, this);
    const auto symbol = [&](const QString& name, const QColor& color, double size) {
        return QIcon(Theme::symbol(name, color, size, ratio));
    };
    m_folder->setIcon(symbol("folder", Theme::accent.current(this), folderSymbolSize));
    m_folder->setIconSize(QSize(int(folderSymbolSize), int(folderSymbolSize)));
    const std::pair<QPushButton*, const char*> buttons[] = {
        {m_previous, "chevron.left"}, {m_next, "chevron.right"}, {m_settings, "gearshape"}};
    for (const auto& [button, name] : buttons) {
        QIcon icon = symbol(name, ink, buttonSymbolSize);
        // Without a picture for the disabled state Qt would derive one from the normal icon.
        icon.addPixmap(Theme::symbol(name, Theme::foreground(Theme::Foreground::tertiary, this), buttonSymbolSize, ratio),
                       QIcon::Disabled);
        button->setIcon(icon);
        button->setIconSize(QSize(int(buttonSymbolSize), int(buttonSymbolSize)));
    }
}

void HeaderBar::placeReadout()
{
    // A readout of 120 by 20 in a bar 800 wide goes to x 340 and y 13. Raised, it stays above the
    // folder button where a long name reaches it.
    const QSize size = m_readout->sizeHint();
    m_readout->setGeometry((width() - size.width()) / 2, (barHeight - size.height()) / 2, size.width(), size.height());
    m_readout->raise();
}

void HeaderBar::resizeEvent(QResizeEvent*)
{
    placeReadout();
}

void HeaderBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::bar.current(this));
}

void HeaderBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        // The icons hold their colours, unlike the background, which paintEvent reads afresh.
        refreshSymbols();
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace corvalen
