/*
 * Draws the updater's current phase as a column of rows in a fixed-width dialog and turns button
 * clicks into calls on the model. A phase change reaches follow(), which either moves the existing
 * progress bar or hands over to rebuild(), which empties the column, adds the new rows and ends in
 * fitHeight(). The buttons do not close the dialog themselves: they change the model, and the
 * handler made in attach() closes the sheet once the model says it is no longer visible. m_shown
 * holds the phase on screen, and follow() compares each new phase with it.
 */
#include "updater/update_sheet.h"

#include "updater/notes_box.h"

#include "theme/primary_button_style.h"
#include "theme/spinner.h"
#include "theme/theme.h"
#include "theme/theme_text.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace corvalen {

namespace {

constexpr int inset = 22;
constexpr int rowSpacing = 14;
constexpr int buttonSpacing = 10;
constexpr int buttonsExtraSpace = 4;
constexpr double mebibyte = 1048576.0;
constexpr int smallSpinner = 16;

} // namespace

UpdateSheet::UpdateSheet(UpdaterModel& updater, QWidget* parentWindow)
    : QDialog(parentWindow)
    , m_updater(updater)
    , m_rows(new QVBoxLayout(this))
{
    setObjectName("updateSheet");
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Corvalen"));
    // Set before the first show, because changing the flags of a visible window hides it.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    m_rows->setContentsMargins(inset, inset, inset, inset);
    m_rows->setSpacing(rowSpacing);
    connect(&m_updater, &UpdaterModel::phaseChanged, this, &UpdateSheet::follow);
    // Calls rebuild() directly: follow() would draw nothing if the current phase happened to equal
    // the default-constructed m_shown.
    rebuild(m_updater.phase());
}

void UpdateSheet::attach(UpdaterModel& updater, QWidget* window)
{
    // The handler is copied into the connection and also called directly below, so both copies
    // must share one pointer. The QPointer turns null when WA_DeleteOnClose destroys the sheet,
    // which lets a later true open a new one.
    auto sheet = std::make_shared<QPointer<UpdateSheet>>();
    auto show = [&updater, window, sheet](bool visible) {
        if (visible && !*sheet) {
            *sheet = new UpdateSheet(updater, window);
            (*sheet)->setAttribute(Qt::WA_DeleteOnClose);
            (*sheet)->open();
        } else if (!visible && *sheet) {
            (*sheet)->m_closing = true;
            (*sheet)->close();
        }
    };
    QObject::connect(&updater, &UpdaterModel::sheetVisibleChanged, window, show);
    if (updater.sheetVisible())
        show(true);
}

QString UpdateSheet::sizeText(qint64 bytes)
{
    // 1572864 bytes give 1572864 / 1048576 = "1.5 MB".
    return QString::asprintf("%.1f MB", double(bytes) / mebibyte);
}

QString UpdateSheet::progressText(double fraction, qint64 sizeBytes)
{
    // A fraction of 0.5 of 3145728 bytes gives 1572864, shown as "1.5 MB of 3.0 MB". The test
    // below is a negated less-than so that a NaN product also takes the total-only path, since
    // converting NaN to an integer is undefined.
    const double done = std::trunc(fraction * double(sizeBytes));
    // Near the top of the 64-bit range the product does not fit: show the total alone.
    if (!(std::abs(done) < 9.2e18))
        return sizeText(sizeBytes);
    return sizeText(qint64(done)) + QStringLiteral(" of ") + sizeText(sizeBytes);
}

void UpdateSheet::keyPressEvent(QKeyEvent* event)
{
    // QDialog answers Escape with reject(), so the key is consumed before the base class sees it.
    // Other keys go on to QDialog, which lets Enter press the default button.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void UpdateSheet::closeEvent(QCloseEvent* event)
{
    // attach() sets m_closing just before it calls close(), so that close gets through while one
    // asked for by the window system is ignored.
    if (m_closing)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void UpdateSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::rail.current(this));
}

void UpdateSheet::changeEvent(QEvent* event)
{
    // The background colour is looked up at each paint, so a palette change needs a repaint to
    // show.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
    QDialog::changeEvent(event);
}

// A new fraction moves the bar and the size line; any other change draws the phase's layout anew.
void UpdateSheet::follow(const UpdaterModel::Phase& phase)
{
    using Kind = UpdaterModel::Phase::Kind;
    // The manifests must match too: the heading and the presence of the size line come from the
    // manifest, so a download of another version needs a full rebuild.
    if (phase.kind == Kind::downloading && m_shown.kind == Kind::downloading && phase.manifest == m_shown.manifest) {
        m_shown = phase;
        // The fraction is clamped before scaling: 0.4567 puts the bar at 457 of 1000, and 1.2 at
        // 1000.
        if (m_progress)
            m_progress->setValue(int(std::lround(std::clamp(phase.fraction, 0.0, 1.0) * m_progress->maximum())));
        if (m_progressLine && phase.manifest->sizeBytes)
            m_progressLine->setText(progressText(phase.fraction, *phase.manifest->sizeBytes));
        return;
    }
    // An equal phase keeps the present widgets, so a repeated signal does not restart a spinner or
    // take the focus from a button.
    if (phase != m_shown)
        rebuild(phase);
}

void UpdateSheet::rebuild(const UpdaterModel::Phase& phase)
{
    using Kind = UpdaterModel::Phase::Kind;
    // The old rows go first, since the new ones are appended to the same column. Widgets below are
    // created without a parent and get one from the layout they are added to.
    clear();
    m_shown = phase;
    const QString local = m_updater.localVersion();
    switch (phase.kind) {
    case Kind::checking: {
        addHeading(QStringLiteral("Checking for updates…"));
        m_rows->addWidget(new Spinner(smallSpinner));
        break;
    }
    case Kind::available: {
        // The available and downloading phases must carry a manifest, as it is dereferenced
        // without a check.
        const UpdateManifest& manifest = *phase.manifest;
        addHeading(QStringLiteral("Update available"));
        // The two-argument arg() replaces both places in one pass, so a "%2" inside the version
        // text would stay as it is.
        addText(QStringLiteral("Corvalen %1 is available (you have %2).").arg(manifest.version, local), true);
        if (manifest.notes && !manifest.notes->isEmpty())
            addNotes(*manifest.notes);
        if (manifest.sizeBytes) {
            auto* size = new ThemeText(QStringLiteral("Download size: ") + sizeText(*manifest.sizeBytes),
                                       Theme::monospacedFont(Theme::TextStyle::caption), Theme::Foreground::secondary);
            m_rows->addWidget(size);
        }
        QHBoxLayout* row = addButtonsRow();
        // The manifest is captured by value: the local reference points into the phase passed to
        // this call, which may be gone by the time of the click.
        connect(addButton(row, QStringLiteral("Skip This Version"), false), &QPushButton::clicked, this,
                [this, manifest] { m_updater.skip(manifest); });
        row->addStretch(1);
        connect(addButton(row, QStringLiteral("Later"), false), &QPushButton::clicked, &m_updater, &UpdaterModel::dismiss);
        QPushButton* install = addButton(row, QStringLiteral("Install Update"), true);
        PrimaryButtonStyle::apply(install);
        connect(install, &QPushButton::clicked, this, [this, manifest] { m_updater.install(manifest); });
        break;
    }
    case Kind::downloading: {
        const UpdateManifest& manifest = *phase.manifest;
        addHeading(QStringLiteral("Downloading %1…").arg(manifest.version));
        // clear() deletes this bar and the line below it, which turns both QPointers null;
        // follow() therefore tests them before use.
        m_progress = new QProgressBar;
        m_progress->setObjectName("downloadProgress");
        // A thousand steps move the bar by tenths of a percent. The factor in setValue() below
        // must stay equal to this maximum.
        m_progress->setRange(0, 1000);
        m_progress->setTextVisible(false);
        m_progress->setMaximumHeight(8);
        m_progress->setValue(int(std::lround(std::clamp(phase.fraction, 0.0, 1.0) * 1000)));
        m_rows->addWidget(m_progress);
        if (manifest.sizeBytes) {
            m_progressLine = new ThemeText(progressText(phase.fraction, *manifest.sizeBytes),
                                           Theme::monospacedFont(Theme::TextStyle::caption), Theme::Foreground::secondary);
            m_rows->addWidget(m_progressLine);
        }
        break;
    }
    // Like checking and downloading, this phase has no buttons, so the sheet stays until the model
    // moves on.
    case Kind::installing: {
        addHeading(QStringLiteral("Installing…"));
        auto* rowWidget = new QWidget;
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new Spinner(smallSpinner), 0, Qt::AlignVCenter);
        row->addWidget(new ThemeText(QStringLiteral("The app will relaunch by itself in a moment."),
                                     Theme::font(Theme::TextStyle::callout), Theme::Foreground::secondary),
                       1, Qt::AlignVCenter);
        m_rows->addWidget(rowWidget);
        break;
    }
    case Kind::handOff: {
        addHeading(QStringLiteral("One more step"));
        addText(phase.message, false);
        QHBoxLayout* row = addButtonsRow();
        row->addStretch(1);
        connect(addButton(row, QStringLiteral("OK"), true), &QPushButton::clicked, &m_updater, &UpdaterModel::dismiss);
        break;
    }
    case Kind::failed: {
        addHeading(QStringLiteral("Update failed"));
        addText(phase.message, false);
        QHBoxLayout* row = addButtonsRow();
        connect(addButton(row, QStringLiteral("Open Download Page"), false), &QPushButton::clicked, &m_updater,
                &UpdaterModel::openDownloadPage);
        row->addStretch(1);
        connect(addButton(row, QStringLiteral("Close"), true), &QPushButton::clicked, &m_updater, &UpdaterModel::dismiss);
        break;
    }
    case Kind::upToDate: {
        addHeading(QStringLiteral("You're up to date"));
        addText(QStringLiteral("Corvalen %1 is the newest version.").arg(local), false);
        QHBoxLayout* row = addButtonsRow();
        row->addStretch(1);
        connect(addButton(row, QStringLiteral("OK"), true), &QPushButton::clicked, &m_updater, &UpdaterModel::dismiss);
        break;
    }
    case Kind::idle:
        break;
    }
    fitHeight();
}

void UpdateSheet::clear()
{
    // takeAt() hands over the layout item but not its widget, so both are deleted. Deleting a
    // row's widget also deletes the buttons and the layout inside it.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void UpdateSheet::addHeading(const QString& text)
{
    auto* heading = new ThemeText(text.toUpper(), Theme::font(Theme::TextStyle::caption2, QFont::DemiBold), Theme::accent);
    heading->setObjectName("heading");
    heading->setTracking(1.1);
    m_rows->addWidget(heading);
}

ThemeText* UpdateSheet::addText(const QString& text, bool primary)
{
    auto* label = new ThemeText(text, Theme::font(Theme::TextStyle::callout),
                                primary ? Theme::Foreground::primary : Theme::Foreground::secondary);
    // Wrapped text has a height that depends on its width, which is why fitHeight() asks for the
    // height at sheetWidth.
    label->setWordWrap(true);
    m_rows->addWidget(label);
    return label;
}

void UpdateSheet::addNotes(const QString& notes)
{
    // The notes get the width between the margins: 440 - 2 * 22 = 396.
    auto* box = new NotesBox(notes, sheetWidth - 2 * inset);
    box->setObjectName("notes");
    m_rows->addWidget(box);
}

QHBoxLayout* UpdateSheet::addButtonsRow()
{
    auto* rowWidget = new QWidget;
    auto* row = new QHBoxLayout(rowWidget);
    // The top margin adds to the row spacing, so buttons stand 14 + 4 = 18 below the row above
    // them.
    row->setContentsMargins(0, buttonsExtraSpace, 0, 0);
    row->setSpacing(buttonSpacing);
    m_rows->addWidget(rowWidget);
    return row;
}

QPushButton* UpdateSheet::addButton(QHBoxLayout* row, const QString& title, bool isDefault)
{
    auto* button = new QPushButton(title);
    // Buttons in a QDialog are auto-default, and a focused one would then take over Enter. Turning
    // that off keeps Enter on the button chosen by isDefault.
    button->setAutoDefault(false);
    button->setDefault(isDefault);
    row->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

void UpdateSheet::fitHeight()
{
    // Rows were just added, so the layout must be recalculated before its sizes are read. The
    // result is never below the layout's minimum height, and the fixed size keeps the user from
    // resizing the sheet.
    m_rows->activate();
    const int height = m_rows->hasHeightForWidth() ? m_rows->heightForWidth(sheetWidth) : m_rows->sizeHint().height();
    setFixedSize(sheetWidth, std::max(height, m_rows->minimumSize().height()));
}

} // namespace corvalen
