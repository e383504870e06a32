/*
 * Builds the stage column over a folder of generated prints and registers screens that show it in
 * different states. The column writes the scans and their dates first, then opens the folder in
 * the model, and then creates the header, table and strip on that one shared model. Each screen
 * moves the model to the state it needs, shows the column and waits for the visible thumbnails
 * before handing over the widget. The last screen takes the filmstrip out of its column and shows
 * it alone.
 */
#include "screenshot_registry.h"
#include "screenshot_model.h"

#include "imaging/image_loader.h"
#include "metadata/photo_metadata.h"
#include "model/app_model.h"
#include "stage/filmstrip.h"
#include "stage/header_bar.h"
#include "stage/print_table.h"
#include "theme/theme.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace corvalen;
using namespace corvalen::screenshots;

namespace {

// A one-pixel line in the hairline colour, as the window puts between its parts.
class Line : public QWidget {
public:
    Line() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Theme::hairline.current(this));
    }
};

// The stage area as the window paints it: the gradient, the padding and the shade along the top.
class Stage : public QWidget {
public:
    explicit Stage(QWidget* content)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(30, 26, 30, 18);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::stageSurface(rect(), this));
        // A shade that fades out over the top 8 pixels: alpha 26 at the edge, about 13 at 4 pixels
        // down, none at 8.
        QLinearGradient shade(0, 0, 0, 8);
        shade.setColorAt(0, QColor(0, 0, 0, 26));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(QRect(0, 0, width(), 8), shade);
    }
};

// The review's stage column: header bar, the stage with the print table, the filmstrip.
class StageColumn : public QWidget {
public:
    // The order matters: prints are written, prepare may change them, two get a date, and only
    // then is the folder opened, so the model sees the finished files. prepare therefore can't
    // rely on an open folder. The default prepare is empty and is skipped.
    StageColumn(ScreenshotContext& context, int prints, bool withBacks,
                const std::function<void(ScreenshotModel&)>& prepare = {})
        : m_shot(new ScreenshotModel(context.folder(), this))
    {
        m_shot->makePrints(prints, withBacks);
        if (prepare)
            prepare(*m_shot);
        // Two prints already carry a date in their files.
        for (const char* name : {"print07_a.jpg", "print09_a.jpg"})
            PhotoMetadata::writeInPlace(MetadataWrite{PartialDate::parse("1957"), QStringLiteral("10:00:00"), {}, {},
                                                      std::nullopt},
                                        QDir(m_shot->scans()).filePath(QString::fromLatin1(name)));
        m_shot->open();
        setAutoFillBackground(true);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The three parts are made after open(), so they start on a model that has its prints.
        header = new HeaderBar(model());
        table = new PrintTable(model());
        strip = new Filmstrip(model());
        column->addWidget(header);
        column->addWidget(new Line);
        // The only part with a stretch factor, so it takes the height that the header, the lines
        // and the strip leave over.
        column->addWidget(new Stage(table), 1);
        column->addWidget(new Line);
        column->addWidget(strip);
        resize(700, 600);
    }

    AppModel& model() { return m_shot->model(); }

    // Dates the first prints, skips the next one and stops at `index`.
    void review(ScreenshotContext& context, int dated, int skipped, int index)
    {
        // Three prints get the years 1950, 1951 and 1952. Up to 50 prints keep the year at four
        // digits; the next would give "19100". Each save is waited for before the next year is
        // typed, so that the text goes to the print that follows.
        for (int number = 0; number < dated; ++number) {
            model().setYearText(QStringLiteral("19%1").arg(50 + number));
            model().saveAndNext();
            context.waitUntil([&] { return !model().isWorking(); });
        }
        for (int number = 0; number < skipped; ++number)
            model().skipAndNext();
        // With review(context, 3, 1, 4) the prints at 0 to 2 are dated, 3 is skipped and 4 is the
        // current one.
        model().go(index);
    }

    // The range is read again on each poll, because it can change while the window is laid out,
    // and its last position is included. Call it after show(), so the strip has its real size. An
    // empty range counts as done.
    void waitForThumbnails(ScreenshotContext& context)
    {
        context.waitUntil([&] {
            const auto [first, last] = strip->visibleRange();
            for (int position = first; position <= last; ++position)
                if (!strip->hasThumbnail(position))
                    return false;
            return true;
        });
    }

    HeaderBar* header;
    PrintTable* table;
    Filmstrip* strip;

private:
    // A child of this widget, so the model lives as long as the column does.
    ScreenshotModel* m_shot;
};

} // namespace

CORVALEN_SCREENSHOT("stage-front-and-back", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto column = std::make_unique<StageColumn>(context, 14, true);
    column->review(context, 3, 1, 4);
    column->show();
    column->waitForThumbnails(context);
    return column;
});

CORVALEN_SCREENSHOT("stage-no-back", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto column = std::make_unique<StageColumn>(context, 14, false);
    column->model().go(1);
    column->show();
    column->waitForThumbnails(context);
    return column;
});

CORVALEN_SCREENSHOT("stage-unreadable-scan", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    // Runs before the folder is opened. The file keeps its name but its picture data is replaced
    // by plain text, so the model still finds a scan that can't be decoded.
    auto column = std::make_unique<StageColumn>(context, 14, false, [](ScreenshotModel& shot) {
        QFile broken(QDir(shot.scans()).filePath("print01_a.jpg"));
        if (broken.open(QIODevice::WriteOnly | QIODevice::Truncate))
            broken.write("not a picture");
    });
    column->show();
    column->waitForThumbnails(context);
    return column;
});

CORVALEN_SCREENSHOT("stage-lifted-back", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto column = std::make_unique<StageColumn>(context, 14, true);
    column->model().setLiftedSide(PrintSide::back);
    // The progress is set directly to 1, so the picture does not depend on how far an animation
    // has come.
    column->table->setLiftProgress(1);
    column->show();
    column->waitForThumbnails(context);
    return column;
});

CORVALEN_SCREENSHOT("stage-turned-front", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto column = std::make_unique<StageColumn>(context, 14, true);
    // The turn is made in the model before the column is shown, so the first paint already has it.
    column->model().rotateRight(PrintSide::front);
    column->show();
    column->waitForThumbnails(context);
    return column;
});

CORVALEN_SCREENSHOT("filmstrip-states", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto column = std::make_unique<StageColumn>(context, 14, true);
    column->review(context, 3, 2, 5);
    column->show();
    column->waitForThumbnails(context);
    auto strip = std::make_unique<QWidget>();
    // The column becomes a hidden child of the new widget, because it owns the model that the
    // filmstrip still uses.
    column->setParent(strip.get());
    column->hide();
    auto* layout = new QVBoxLayout(strip.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the strip to this layout also gives it a new parent, which takes it out of the hidden
    // column.
    layout->addWidget(column->strip);
    strip->resize(700, int(Theme::filmstripHeight));
    // The new widget now owns the column as its child; without the release it would be deleted
    // twice.
    column.release();
    return strip;
});
