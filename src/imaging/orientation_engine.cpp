/*
 * Finds the turn that makes a scan upright by classifying four copies of it, each turned a quarter
 * further, and letting the four answers vote. detect() runs the steps in order: get the model,
 * shrink the image, build one batch of floats from the copies, run the network, take the vote. A
 * step that fails ends the detection with no result. The threads share just the loaded model,
 * which is looked up under the lock; images, batch and scores are local to a call.
 */
#include "imaging/orientation_engine.h"

#include "imaging/classifier_network.h"
#include "imaging/image_orientation.h"
#include "storage/plugin_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <map>

namespace corvalen {

namespace {

// In R, G, B order, applied to values already scaled to 0 … 1: a full red byte becomes (1 - 0.485)
// / 0.229, about 2.25, and a zero one about -2.12.
constexpr std::array<float, 3> channelMean{0.485f, 0.456f, 0.406f};
constexpr std::array<float, 3> channelStd{0.229f, 0.224f, 0.225f};
constexpr int classCount = 4;

QImage canvasFor(const QImage& turned)
{
    // (416 - 384) / 2 = 16, so columns and rows 16 to 399 of the drawn square are kept.
    constexpr int inset = (OrientationEngine::drawnSide - OrientationEngine::side) / 2;
    // Stretched to the drawn square whatever its aspect ratio, then the middle 384 × 384 kept.
    const QImage stretched = turned.scaled(OrientationEngine::drawnSide, OrientationEngine::drawnSide,
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // This format fixes the bytes in memory as R, G, B, A on any machine, which appendPlanes()
    // relies on when it picks channels by offset.
    return stretched.copy(inset, inset, OrientationEngine::side, OrientationEngine::side)
        .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

// One copy's three normalised planes, row-major from the top left, appended to the batch.
void appendPlanes(const QImage& canvas, std::vector<float>& batch)
{
    constexpr int pixels = OrientationEngine::side * OrientationEngine::side;
    const size_t base = batch.size();
    batch.resize(base + 3 * pixels);
    for (int row = 0; row < OrientationEngine::side; ++row) {
        const uchar* line = canvas.constScanLine(row);
        for (int column = 0; column < OrientationEngine::side; ++column) {
            const int p = row * OrientationEngine::side + column;
            for (int channel = 0; channel < 3; ++channel) {
                const float value = float(line[column * 4 + channel]) / 255.0f;
                // Planes follow one another instead of interleaving: in the first copy, green at
                // row 1, column 2 has p = 386 and lands at 147456 + 386 = 147842.
                batch[base + channel * pixels + p] = (value - channelMean[channel]) / channelStd[channel];
            }
        }
    }
}

// Softmax probabilities, or nothing when the sum of the exponentials is not positive.
std::optional<std::vector<double>> softmax(const std::vector<double>& logits)
{
    // Taking the largest logit off each keeps the exponentials at 1 or below, so they cannot
    // overflow, and leaves their ratios alone: 1000 and 999 give 1 and 0.368, hence 0.731 and
    // 0.269. The list must not be empty; vote() skips empty ones.
    const double largest = *std::max_element(logits.begin(), logits.end());
    std::vector<double> result;
    double sum = 0;
    for (double logit : logits) {
        result.push_back(std::exp(logit - largest));
        sum += result.back();
    }
    // Written as a negation so that a NaN sum is turned away too.
    if (!(sum > 0))
        return std::nullopt;
    for (double& value : result)
        value /= sum;
    return result;
}

} // namespace

struct OrientationEngine::Model {
    std::unique_ptr<ClassifierNetwork> network;
};

OrientationEngine::OrientationEngine(std::optional<QString> modelPath)
    : m_explicitModelPath(std::move(modelPath))
{
}

// Defined here, where Model is a complete type, as the unique_ptr needs in order to delete it.
OrientationEngine::~OrientationEngine() = default;

OrientationEngine& OrientationEngine::shared()
{
    static OrientationEngine engine;
    return engine;
}

QString OrientationEngine::bundledModelPath()
{
    // The application's folder is known only through the application object; without one the empty
    // path leaves the engine without a model.
    if (!QCoreApplication::instance())
        return {};
    const QDir folder(QCoreApplication::applicationDirPath());
    for (const QString& candidate : {folder.filePath(modelFileName),
                                     folder.filePath(QStringLiteral("../share/corvalen/") + modelFileName)}) {
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    return {};
}

OrientationEngine::Model* OrientationEngine::loadedModel()
{
    // Held through the whole load, so a second thread waits for the model instead of starting its
    // own load.
    const std::lock_guard lock(m_lock);
    if (m_model || m_loadAttempted)
        return m_model.get();
    // Set before anything can fail, so each early return below also counts as the one attempt.
    m_loadAttempted = true;
    const QString path = m_explicitModelPath.value_or(bundledModelPath());
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return nullptr;
    // OpenCV comes with the classifier module, loaded here the first time a model is.
    const auto load = reinterpret_cast<ClassifierNetwork::Factory>(
        PluginModule::resolve(ClassifierNetwork::moduleName, ClassifierNetwork::factoryName));
    if (!load)
        return nullptr;
    if (std::unique_ptr<ClassifierNetwork> network{load(path)})
        m_model = std::make_unique<Model>(Model{std::move(network)});
    // The pointer stays valid after the lock is released, because m_model is not replaced once it
    // is set.
    return m_model.get();
}

std::optional<OrientationResult> OrientationEngine::detect(const QImage& image)
{
    Model* model = loadedModel();
    if (!model)
        return std::nullopt;
    std::vector<float> batch = inputBatch(shrunk(image));
    if (batch.empty())
        return std::nullopt;
    const auto output = model->network->forward({int(rotations.size()), 3, side, side}, batch);
    // One row of four class scores per copy; a model that gives anything else cannot be read.
    if (!output || output->size() != rotations.size() * classCount)
        return std::nullopt;
    const float* values = output->data();
    std::vector<std::vector<double>> logits(rotations.size());
    for (size_t j = 0; j < rotations.size(); ++j)
        logits[j].assign(values + j * classCount, values + (j + 1) * classCount);
    return vote(logits);
}

QImage OrientationEngine::rotateQuarters(const QImage& image, int degreesCW)
{
    // The remainder keeps the sign in C++, hence the second step: -90 becomes 270, and 450 becomes
    // 90.
    const int degrees = ((degreesCW % 360) + 360) % 360;
    if (degrees == 0)
        return image;
    if (degrees % 90 != 0 || image.isNull())
        return {};
    return ImageOrientation::turnedClockwise(image.convertToFormat(QImage::Format_RGBA8888_Premultiplied),
                                             degrees / 90);
}

QImage OrientationEngine::shrunk(const QImage& image)
{
    if (image.isNull())
        return {};
    const qint64 longest = std::max(image.width(), image.height());
    if (longest <= shrinkLimit)
        return image;
    // Multiplies in 64 bits before dividing: 6000 × 4000 becomes 512 × 341. The floor of 1 keeps a
    // very thin strip from shrinking to nothing.
    const auto side = [&](qint64 length) { return int(std::max<qint64>(1, length * shrinkLimit / longest)); };
    return image.scaled(side(image.width()), side(image.height()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

std::vector<float> OrientationEngine::inputBatch(const QImage& shrunkImage)
{
    std::vector<float> batch;
    if (shrunkImage.isNull())
        return batch;
    batch.reserve(rotations.size() * 3 * side * side);
    for (int k : rotations) {
        const QImage turned = rotateQuarters(shrunkImage, k);
        // One failed copy voids the batch, since detect() announces four copies and vote() matches
        // them to rotations by position.
        if (turned.isNull())
            return {};
        appendPlanes(canvasFor(turned), batch);
    }
    return batch;
}

std::optional<OrientationResult> OrientationEngine::vote(const std::vector<std::vector<double>>& logits)
{
    std::map<int, double> totals;
    for (size_t j = 0; j < logits.size() && j < rotations.size(); ++j) {
        if (logits[j].empty())
            continue;
        const auto probabilities = softmax(logits[j]);
        if (!probabilities)
            continue;
        // A copy already turned by rotations[j] needs the class's turn on top, so the two add up.
        // For a scan that needs 90, ideal answers for the copies are 90, 0, 270 and 180, and each
        // sum comes to 90 modulo 360.
        for (size_t i = 0; i < probabilities->size() && i < classToDeg.size(); ++i)
            totals[(classToDeg[i] + rotations[j]) % 360] += (*probabilities)[i];
    }
    double sum = 0;
    for (const auto& [degrees, total] : totals)
        sum += total;
    if (!(sum > 0))
        return std::nullopt;
    int winner = classToDeg[0];
    for (int degrees : classToDeg) {
        // Strictly greater, so a tie keeps the earlier correction; a correction without votes
        // reads as 0.
        if (totals[degrees] > totals[winner])
            winner = degrees;
    }
    return OrientationResult{winner, totals[winner] / sum};
}

} // namespace corvalen
