#pragma once

#include "defaults/json_defaults_store.h"
#include "model/app_model.h"
#include "places/place_searching.h"
#include "places/places_store.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QObject>
#include <QPromise>

#include <memory>

namespace corvalen::screenshots {

// A real model over a folder of generated scans for a screen to show. Give it the widget as parent so
// it lives as long as the picture:  auto* shot = new ScreenshotModel(context.folder(), widget.get());
class ScreenshotModel : public QObject {
public:
    // Answers every search at once with the hits set by answerSearches (none unless set).
    class QuietSearch : public PlaceSearching {
    public:
        QFuture<QList<PlaceSearchResult>> search(const QString&, const std::optional<GeoPoint>&) override
        {
            return QtFuture::makeReadyFuture(answer);
        }

        QList<PlaceSearchResult> answer;
    };

    explicit ScreenshotModel(const QString& folder, QObject* parent = nullptr)
        : QObject(parent)
        , m_folder(folder)
        , m_defaults(QDir(folder).filePath("defaults.json"))
        , m_places(QDir(folder).filePath("places.json"))
    {
        QDir().mkpath(scans());
        m_model = std::make_unique<AppModel>(m_defaults, m_places, nullptr, m_search, quietRecognizers());
    }

    AppModel& model() { return *m_model; }
    PlacesStore& places() { return m_places; }
    DefaultsStore& defaults() { return m_defaults; }
    QString scans() const { return QDir(m_folder).filePath("scans"); }

    // Prints "print01_a.jpg" … with backs "print01_b.jpg" …, each front a colour of its own.
    void makePrints(int count, bool withBacks = true, QSize size = QSize(600, 400))
    {
        for (int number = 1; number <= count; ++number) {
            const QString stem = QDir(scans()).filePath(QStringLiteral("print%1").arg(number, 2, 10, QLatin1Char('0')));
            QImage front(size, QImage::Format_RGB32);
            front.fill(QColor::fromHsv(number * 37 % 360, 90, 200));
            front.save(stem + "_a.jpg", "JPG", 85);
            if (withBacks) {
                QImage back(size, QImage::Format_RGB32);
                back.fill(QColor(244, 240, 232));
                back.save(stem + "_b.jpg", "JPG", 85);
            }
        }
    }

    void open() { m_model->open(scans()); }

    // The hits every later place search finds.
    void answerSearches(const QList<PlaceSearchResult>& results) { m_search.answer = results; }

private:
    static AppModel::Recognizers quietRecognizers()
    {
        AppModel::Recognizers recognizers;
        recognizers.text = [](const QString&) { return QString(); };
        recognizers.orientation = [](const QImage&) { return std::optional<OrientationResult>(); };
        return recognizers;
    }

    QString m_folder;
    JsonDefaultsStore m_defaults;
    PlacesStore m_places;
    QuietSearch m_search;
    std::unique_ptr<AppModel> m_model;
};

} // namespace corvalen::screenshots
