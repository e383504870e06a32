#pragma once

#include "imaging/orientation_result.h"

#include <QImage>
#include <QString>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace corvalen {

// Asks the upright-rotation classifier (an ONNX model run by OpenCV DNN) which quarter turn makes a
// scan upright. The model is loaded on first use and never again, even when that failed: without a
// model every detection gives nothing, silently. Detections may run on several threads at once.
class OrientationEngine {
public:
    static constexpr const char* modelFileName = "OrientationClassifier.onnx";
    static constexpr int shrinkLimit = 512;
    static constexpr int side = 384;
    // The copies are drawn stretched into a square this much larger, offset by half the difference.
    static constexpr int drawnSide = 416;
    static constexpr std::array<int, 4> rotations{0, 90, 180, 270};
    static constexpr std::array<int, 4> classToDeg{0, 90, 180, 270};

    // Without a path the model is looked for in the application's data folder.
    explicit OrientationEngine(std::optional<QString> modelPath = std::nullopt);
    ~OrientationEngine();

    OrientationEngine(const OrientationEngine&) = delete;
    OrientationEngine& operator=(const OrientationEngine&) = delete;

    // The instance the application uses, with the model from the data folder.
    static OrientationEngine& shared();

    // The proposal for an upright preview, or none when there is no model or anything fails. Blocks.
    std::optional<OrientationResult> detect(const QImage& image);

    // The image turned clockwise (any multiple of 90, negative ones too), or a null image for others.
    static QImage rotateQuarters(const QImage& image, int degreesCW);

    // The model file beside the executable, or in ../share/corvalen from it; empty when neither exists.
    static QString bundledModelPath();

    // --- The steps of a detection, each testable on its own ---

    // At most 512 pixels on the longest side (fractions dropped), RGBA premultiplied; a null image on failure.
    static QImage shrunk(const QImage& image);
    // The model's input for the four turned copies: 4 × 3 × 384 × 384 floats, normalised RGB planes;
    // empty on failure.
    static std::vector<float> inputBatch(const QImage& shrunkImage);
    // Softmax of each copy's logits (copy j turned by rotations[j]; an empty list is skipped) and the
    // vote over the corrections they imply; ties go to the earlier correction.
    static std::optional<OrientationResult> vote(const std::vector<std::vector<double>>& logits);

private:
    struct Model;
    Model* loadedModel();

    std::mutex m_lock; // guards the three fields below, and only while the model is looked up or loaded
    std::unique_ptr<Model> m_model;
    bool m_loadAttempted = false;
    const std::optional<QString> m_explicitModelPath;
};

} // namespace corvalen
