/*
 * Lays out the welcome screen once and refills its changing parts, the pairing sentence and the
 * recent folder rows, from the model. The refill runs at the end of construction, when a suffix or
 * the folder changes, and each time the screen is shown. Buttons call straight into the model,
 * whose folder signal can lead back into the refill while a row's click is still being handled.
 */
#include "stage/welcome_view.h"

#include "model/app_model.h"
#include "stage/pairing_explainer.h"
#include "theme/primary_button_style.h"
#include "theme/symbol_button.h"
#include "theme/theme.h"
#include "theme/theme_text.h"

#include <QFileInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvalen {

namespace {

// A symbol that is only drawn, never pressed.
SymbolButton* picture(const QString& name, double size, Ink ink)
{
    // Created without a parent: the layout it is added to hands it to the widget that owns the
    // layout.
    auto* symbol = new SymbolButton(name, size, ink);
    symbol->setFocusPolicy(Qt::NoFocus);
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    return symbol;
}

} // namespace

WelcomeView::WelcomeView(AppModel& model, QWidget* parent)
    : StageSurface(parent)
    , m_model(model)
{
    setObjectName("welcome");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 22);
    layout->setSpacing(0);
    // This stretch and the equal one after the block share the spare height, which centres the
    // block above the privacy note.
    layout->addStretch(1);

    auto* block = new QVBoxLayout;
    block->setSpacing(18);
    block->addWidget(picture(QStringLiteral("photo.stack"), 44, Theme::accent), 0, Qt::AlignHCenter);

    auto* words = new QVBoxLayout;
    words->setSpacing(8);
    auto* title = new ThemeText(QStringLiteral("Choose a folder of scanned photos"),
                                Theme::serifFont(22, QFont::DemiBold), Theme::Foreground::primary);
    words->addWidget(title, 0, Qt::AlignHCenter);
    m_explainer = new ThemeText(QString(), Theme::font(Theme::TextStyle::callout), Theme::Foreground::secondary);
    m_explainer->setObjectName("explainer");
    m_explainer->setWordWrap(true);
    m_explainer->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A fixed width settles where the sentence wraps, and so how much height it needs.
    m_explainer->setFixedWidth(460);
    words->addWidget(m_explainer, 0, Qt::AlignHCenter);
    block->addLayout(words);

    auto* choose = new QPushButton(QStringLiteral("Choose folder\u2026"));
    choose->setObjectName("chooseFolder");
    PrimaryButtonStyle::apply(choose);
    connect(choose, &QPushButton::clicked, this, [this] { m_model.chooseFolder(); });
    block->addWidget(choose, 0, Qt::AlignHCenter);

    m_recent = new QWidget;
    m_recent->setObjectName("recentFolders");
    m_recentRows = new QVBoxLayout(m_recent);
    m_recentRows->setContentsMargins(0, 6, 0, 0);
    m_recentRows->setSpacing(4);
    block->addWidget(m_recent, 0, Qt::AlignHCenter);
    layout->addLayout(block);
    layout->addStretch(1);

    auto* privacy = new ThemeText(QStringLiteral("Corvalen never uploads a scan. Everything happens on this computer."),
                                  Theme::font(Theme::TextStyle::caption), Theme::Foreground::tertiary);
    layout->addWidget(privacy, 0, Qt::AlignHCenter);

    connect(&m_model, &AppModel::frontSuffixChanged, this, &WelcomeView::refresh);
    connect(&m_model, &AppModel::backSuffixChanged, this, &WelcomeView::refresh);
    connect(&m_model, &AppModel::folderChanged, this, &WelcomeView::refresh);
    // Comes last because it uses the explainer and the row layout built above.
    refresh();
}

QString WelcomeView::explainer() const
{
    return m_explainer->text();
}

// Finds the rows by the object name given in `refresh`. Rows waiting for deletion aren't listed,
// since they have already left `m_recent`.
QStringList WelcomeView::recentRows() const
{
    QStringList rows;
    for (const SymbolButton* row : m_recent->findChildren<SymbolButton*>(QStringLiteral("recentFolder")))
        rows.append(row->text());
    return rows;
}

void WelcomeView::showEvent(QShowEvent* event)
{
    refresh(); // the recent folders change while another screen shows
    StageSurface::showEvent(event);
}

void WelcomeView::refresh()
{
    m_explainer->setText(pairingExplainer(m_model.frontSuffix(), m_model.backSuffix()));
    // A row may be the one whose click opened a folder and so led here: it goes once the click is over.
    while (QLayoutItem* item = m_recentRows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden first, because a widget without a parent counts as a window of its own.
            // Detaching takes it out of `m_recent` at once, while `deleteLater` keeps it alive
            // until control is back in the event loop.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // `takeAt` hands over the item, and deleting it leaves its widget alone.
        delete item;
    }
    // Seven folders give the first five; a shorter list is taken whole.
    const QStringList folders = m_model.recentFolders().mid(0, recentLimit);
    m_recent->setVisible(!folders.isEmpty());
    if (folders.isEmpty())
        return;
    auto* heading = new ThemeText(QStringLiteral("RECENT"), Theme::font(Theme::TextStyle::caption2, QFont::DemiBold),
                                  Theme::Foreground::tertiary);
    heading->setTracking(1.1);
    m_recentRows->addWidget(heading, 0, Qt::AlignHCenter);
    for (const QString& folder : folders) {
        auto* row = new SymbolButton(QStringLiteral("folder"), Theme::pixelSize(Theme::TextStyle::caption), Theme::accent);
        row->setObjectName("recentFolder");
        // Shows just the last part of the path, so /scans/1987 reads 1987. Two folders may look
        // alike here, but each click opens its own full path.
        row->setText(QFileInfo(folder).fileName());
        row->setLabel(QFileInfo(folder).fileName(), Theme::font(Theme::TextStyle::callout), 6);
        row->setCursor(Qt::PointingHandCursor);
        // The folder is captured by value, because the list it comes from is gone when `refresh`
        // returns.
        connect(row, &QAbstractButton::clicked, this, [this, folder] { m_model.open(folder, true); });
        m_recentRows->addWidget(row, 0, Qt::AlignHCenter);
    }
}

} // namespace corvalen
