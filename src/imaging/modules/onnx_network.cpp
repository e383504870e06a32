// The classifier module: an ONNX network run by OpenCV DNN behind the application's ClassifierNetwork.

#include "imaging/classifier_network.h"

#include <QFile>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/dnn.hpp>

#include <memory>
#include <mutex>

namespace corvalen {

namespace {

// Holds one loaded network and runs it for one caller at a time; failures of OpenCV come back as
// null or nullopt, not as exceptions.
class OnnxNetwork final : public ClassifierNetwork {
public:
    static OnnxNetwork* load(const QString& path)
    {
        // This level holds for the whole process, so it also silences other users of OpenCV in it.
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
        try {
            auto network = std::make_unique<OnnxNetwork>();
            network->m_net = cv::dnn::readNetFromONNX(QFile::encodeName(path).toStdString());
            return network->m_net.empty() ? nullptr : network.release();
        } catch (const cv::Exception&) {
            return nullptr;
        }
    }

    std::optional<std::vector<float>> forward(const std::vector<int>& shape, std::vector<float>& input) override
    {
        cv::Mat output;
        try {
            // Wraps the caller's numbers without copying them, so the product of the shape must
            // not exceed the input's length; nothing here checks that.
            const cv::Mat blob(int(shape.size()), shape.data(), CV_32F, input.data());
            // The network keeps its input and outputs inside.
            const std::lock_guard lock(m_forwardLock);
            m_net.setInput(blob, "input");
            // Cloned while the lock is held, so that another thread's next run cannot overwrite
            // the values copied out below.
            output = m_net.forward("logits").clone();
        } catch (const cv::Exception&) {
            return std::nullopt;
        }
        // The copy below walks the output as one unbroken run of floats, whatever its dimensions.
        if (output.depth() != CV_32F || !output.isContinuous())
            return std::nullopt;
        const float* values = output.ptr<float>();
        return std::vector<float>(values, values + output.total());
    }

private:
    cv::dnn::Net m_net;
    std::mutex m_forwardLock;
};

} // namespace

} // namespace corvalen

// Ownership passes to the caller; C linkage keeps the exported name unmangled, so it can be looked
// up by name.
extern "C" Q_DECL_EXPORT corvalen::ClassifierNetwork* corvalen_load_classifier(const QString& path)
{
    try {
        return corvalen::OnnxNetwork::load(path);
    } catch (...) {
        return nullptr;
    }
}
