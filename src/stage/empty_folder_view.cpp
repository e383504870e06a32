/*
 * Lays out a centred column for a folder without photos: a symbol, a title naming the folder, a
 * note on the accepted formats and a button that asks the model for another folder. The button
 * does not touch the title itself; that follows when the model emits folderChanged, which runs
 * refresh.
 */
#include "stage/empty_folder_view.h"

#include "model/app_model.h"
#include "theme/symbol_button.h"
#include "theme/theme.h"
#include "theme/theme_text.h"

#include <QFileInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvalen {

EmptyFolderView::EmptyFolderView(AppModel& model, QWidget* parent)
    : StageSurface(parent)
    , m_model(model)
{
    setObjectName("emptyFolder");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(14);
    layout->addStretch(1);

    // A button used as a picture: without focus or mouse events it cannot be pressed, and a press
    // goes to the view behind it.
    auto* symbol = new SymbolButton(QStringLiteral("questionmark.folder"), 38, Theme::Foreground::secondary);
    symbol->setFocusPolicy(Qt::NoFocus);
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);

    m_title = new ThemeText(QString(), Theme::serifFont(19, QFont::DemiBold), Theme::Foreground::primary);
    m_title->setObjectName("emptyTitle");
    layout->addWidget(m_title, 0, Qt::AlignHCenter);

    auto* formats = new ThemeText(
        QStringLiteral("Corvalen opens jpg, jpeg, tif, tiff, png, heic and heif files, and it does not look inside subfolders."),
        Theme::font(Theme::TextStyle::callout), Theme::Foreground::secondary);
    formats->setWordWrap(true);
    formats->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The fixed width gives the wrapped text a definite line length inside the centred column.
    formats->setFixedWidth(440);
    layout->addWidget(formats, 0, Qt::AlignHCenter);

    auto* choose = new QPushButton(QStringLiteral("Choose a different folder\u2026"));
    choose->setObjectName("chooseDifferentFolder");
    choose->setMinimumHeight(30); // the large control size
    connect(choose, &QPushButton::clicked, this, [this] { m_model.chooseFolder(); });
    layout->addSpacing(4);
    layout->addWidget(choose, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    connect(&m_model, &AppModel::folderChanged, this, &EmptyFolderView::refresh);
    refresh();
}

QString EmptyFolderView::title() const
{
    return m_title->text();
}

void EmptyFolderView::refresh()
{
    const std::optional<QString>& folder = m_model.folder();
    // Just the last part of the path is shown, so /scans/1972 reads "No photos in 1972"; with no
    // folder set the title ends in "this folder".
    m_title->setText(QStringLiteral("No photos in ") + (folder ? QFileInfo(*folder).fileName() : QStringLiteral("this folder")));
}

} // namespace corvalen
