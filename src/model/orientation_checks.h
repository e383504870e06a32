#pragma once

#include "imaging/orientation_result.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace corvalen {

class ImageLoader;

// Asks the upright-rotation classifier about one file at a time, on a low-priority pool: the file's
// preview comes from the image loader, the proposal goes back to the context's thread. A file without
// a preview or a proposal gives nothing back.
class OrientationChecks {
public:
    using Detector = std::function<std::optional<OrientationResult>(const QImage& preview)>;
    using ResultHandler = std::function<void(const OrientationResult& result)>;

    // Without a detector, the application's shared classifier.
    OrientationChecks(QObject* context, ImageLoader& images, Detector detector = {});
    // Drops checks not yet started and waits for those under way.
    ~OrientationChecks();

    OrientationChecks(const OrientationChecks&) = delete;
    OrientationChecks& operator=(const OrientationChecks&) = delete;

    void check(const QString& file, ResultHandler onResult);

private:
    QPointer<QObject> m_context;
    ImageLoader& m_images;
    Detector m_detector;
    QThreadPool m_pool;
};

} // namespace corvalen
