/*
 * Runs each check as a pool task that loads a preview, asks the detector and posts a found
 * rotation to the context's thread. The caller's handler therefore never runs on the pool thread.
 */
#include "model/orientation_checks.h"

#include "imaging/image_loader.h"
#include "imaging/orientation_engine.h"

#include <QMetaObject>
#include <QThread>

namespace corvalen {

OrientationChecks::OrientationChecks(QObject* context, ImageLoader& images, Detector detector)
    : m_context(context)
    , m_images(images)
    , m_detector(detector ? std::move(detector)
                          : [](const QImage& preview) { return OrientationEngine::shared().detect(preview); })
{
    // One thread means checks run one after another, so the detector is not entered twice at once
    // by this object.
    m_pool.setMaxThreadCount(1);
    m_pool.setThreadPriority(QThread::LowPriority);
}

OrientationChecks::~OrientationChecks()
{
    // Clearing first drops the waiting tasks; otherwise the wait would last until the whole
    // backlog had run.
    m_pool.clear();
    m_pool.waitForDone();
}

void OrientationChecks::check(const QString& file, ResultHandler onResult)
{
    // The pool is waited for before the loader and the context go, so both outlive every task.
    m_pool.start([images = &m_images, context = m_context.data(), detector = m_detector, file,
                  onResult = std::move(onResult)] {
        const QImage preview = images->preview(file);
        if (preview.isNull())
            return;
        const auto result = detector(preview);
        if (!result)
            return;
        QMetaObject::invokeMethod(context, [onResult, result = *result] { onResult(result); },
                                  Qt::QueuedConnection);
    });
}

} // namespace corvalen
