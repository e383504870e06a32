#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace corvalen {

// An ONNX network inside the classifier module (OpenCV DNN), which is loaded only when the first
// orientation check runs: its libraries would otherwise slow every start of the application.
class ClassifierNetwork {
public:
    // The module's factory: the network read from the file, or null when it cannot be read.
    using Factory = ClassifierNetwork* (*)(const QString& path);
    static constexpr const char* moduleName = "corvalen_onnx";
    static constexpr const char* factoryName = "corvalen_load_classifier";

    virtual ~ClassifierNetwork() = default;

    // The output named "logits" for a float input named "input" of this shape, flattened; none when the
    // pass fails or gives anything but floats. One pass at a time.
    virtual std::optional<std::vector<float>> forward(const std::vector<int>& shape, std::vector<float>& input) = 0;
};

} // namespace corvalen
