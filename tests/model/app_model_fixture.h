#pragma once

// Shared set-up of the model's tests: a temporary folder of small generated JPEG prints, a temporary
// defaults store and places file, a fake folder chooser and a fake place searcher the test answers.

#include "metadata/photo_metadata.h"
#include "model/app_model.h"
#include "editing/edit_engine.h"
#include "model/folder_chooser.h"
#include "defaults/json_defaults_store.h"
#include "places/place_searching.h"
#include "places/places_store.h"
#include "session/session_store.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPromise>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace corvalen::test {

class FakeFolderChooser : public FolderChooser {
public:
    std::optional<QString> chooseFolder(const QString& message) override
    {
        messages.append(message);
        return answer;
    }

    std::optional<QString> answer;
    QStringList messages;
};

// Every search waits until the test answers it, so overlapping searches can be finished in any order.
class FakePlaceSearch : public PlaceSearching {
public:
    struct Call {
        QString query;
        std::optional<GeoPoint> near;
        std::shared_ptr<QPromise<QList<PlaceSearchResult>>> promise;
    };

    QFuture<QList<PlaceSearchResult>> search(const QString& query, const std::optional<GeoPoint>& near) override
    {
        auto promise = std::make_shared<QPromise<QList<PlaceSearchResult>>>();
        promise->start();
        calls.append({query, near, promise});
        return promise->future();
    }

    void answer(qsizetype call, const QList<PlaceSearchResult>& results)
    {
        calls[call].promise->addResult(results);
        calls[call].promise->finish();
    }

    void fail(qsizetype call)
    {
        calls[call].promise->setException(std::make_exception_ptr(PlaceSearchError("offline")));
        calls[call].promise->finish();
    }

    QList<Call> calls;
};

// The back texts and upright proposals the fakes give, set by the test; read on the workers' threads.
// A preview is known by its width. While `holding`, each detection waits for a release of `gate`.
// Dated fronts are told by their files; the sweep's check of `sweepHoldsAt` (set before the sweep
// starts) releases `sweepReached` and waits for a release of `sweepGate`.
struct FakeRecognizers {
    QString text(const QString& back)
    {
        std::lock_guard guard(lock);
        return backTexts.value(back);
    }

    std::optional<OrientationResult> orientation(const QImage& preview)
    {
        ++started;
        if (holding)
            gate.acquire();
        std::lock_guard guard(lock);
        ++detections;
        const auto found = proposals.constFind(preview.width());
        return found == proposals.cend() ? std::nullopt : std::optional(*found);
    }

    bool capturedDate(const QString& front)
    {
        if (front == sweepHoldsAt) {
            sweepReached.release();
            sweepGate.acquire();
        }
        return PhotoMetadata::hasCaptureDate(front);
    }

    void propose(int width, OrientationResult result)
    {
        std::lock_guard guard(lock);
        proposals.insert(width, result);
    }

    std::mutex lock;
    QHash<QString, QString> backTexts;
    QHash<int, OrientationResult> proposals;
    int detections = 0;
    std::atomic_int started = 0;
    std::atomic_bool holding = false;
    QSemaphore gate;
    QString sweepHoldsAt;
    QSemaphore sweepReached;
    QSemaphore sweepGate;
};

class AppModelFixture : public ::testing::Test {
protected:
    AppModelFixture()
    {
        QDir().mkpath(scans());
    }

    ~AppModelFixture() override
    {
        fakes->holding = false;
        fakes->gate.release(1000);
        fakes->sweepGate.release(1000);
        model.reset();
    }

    QString scans() const { return root.filePath("scans"); }
    QString scan(const QString& name) const { return QDir(scans()).filePath(name); }

    // A small JPEG in the scans folder; its colour tells the prints apart.
    QString makeJpeg(const QString& name, QColor color = QColor(120, 90, 60), int width = 48) const
    {
        const QString path = scan(name);
        QImage image(width, 32, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(path, "JPG", 90)) << path.toStdString();
        return path;
    }

    // Prints "<stem>_a.jpg" with their backs "<stem>_b.jpg"; stems print01, print02 … .
    QStringList makePrints(int count, bool withBacks = true) const
    {
        QStringList fronts;
        for (int number = 1; number <= count; ++number) {
            const QString stem = QStringLiteral("print%1").arg(number, 2, 10, QLatin1Char('0'));
            fronts.append(makeJpeg(stem + "_a.jpg", QColor::fromHsv(number * 30 % 360, 200, 200)));
            if (withBacks)
                makeJpeg(stem + "_b.jpg", Qt::white);
        }
        return fronts;
    }

    static void stamp(const QString& path, const MetadataWrite& write)
    {
        PhotoMetadata::writeInPlace(write, path);
    }

    static void stampDate(const QString& path, const QString& date)
    {
        stamp(path, MetadataWrite{PartialDate::parse(date), QStringLiteral("10:00:00"), {}, {}, std::nullopt});
    }

    // Backs read as the text the test put under their path; the classifier proposes what the test
    // put under the file's path.
    AppModel& makeModel(EditEngine* engine = nullptr, AppModel::Reopening reopening = AppModel::Reopening::atOnce)
    {
        model.reset();
        AppModel::Recognizers recognizers;
        recognizers.text = [fakes = fakes](const QString& back) { return fakes->text(back); };
        recognizers.orientation = [fakes = fakes](const QImage& preview) { return fakes->orientation(preview); };
        recognizers.capturedDate = [fakes = fakes](const QString& front) { return fakes->capturedDate(front); };
        model = std::make_unique<AppModel>(defaults, places, engine, search, std::move(recognizers), reopening);
        model->setFolderChooser(&chooser);
        return *model;
    }

    AppModel& openScans(EditEngine* engine = nullptr)
    {
        AppModel& opened = makeModel(engine);
        opened.open(scans());
        return opened;
    }

    // Waits on the event loop until the action in flight has finished.
    static bool waitUntilIdle(AppModel& model)
    {
        return QTest::qWaitFor([&] { return !model.isWorking(); }, 20000);
    }

    void saveAndWait(AppModel& model) const
    {
        model.saveAndNext();
        ASSERT_TRUE(waitUntilIdle(model));
    }

    static SessionEntry entryIn(PhotoState state)
    {
        SessionEntry entry;
        entry.state = state;
        return entry;
    }

    // What the session file holds once the writes the model started are done.
    SessionState sessionOnDisk() const
    {
        if (model)
            model->flushSession();
        return SessionStore::load(scans());
    }

    QTemporaryDir root;
    JsonDefaultsStore defaults{root.filePath("defaults.json")};
    PlacesStore places{root.filePath("places.json")};
    FakePlaceSearch search;
    std::shared_ptr<FakeRecognizers> fakes = std::make_shared<FakeRecognizers>();
    FakeFolderChooser chooser;
    std::unique_ptr<AppModel> model;
};

} // namespace corvalen::test
