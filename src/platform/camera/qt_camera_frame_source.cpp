#include "platform/camera/qt_camera_frame_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/base/log.h"

namespace mistvale {

namespace {

// The format closest to 640×480 that is no larger (the smallest one when all are), at its
// highest rate; none when the camera lists no formats.
QCameraFormat lowResolutionFormat(const QCameraDevice& device) {
  QCameraFormat best;
  long bestScore = -1;
  for (const QCameraFormat& format : device.videoFormats()) {
    const QSize size = format.resolution();
    const long area = static_cast<long>(size.width()) * size.height();
    const bool fits = size.width() <= 640 && size.height() <= 480;
    // Fitting formats score by area, larger ones below every fitting one, smaller first.
    const long score = fits ? area : -area;
    const bool better = best.isNull() || (score >= 0 && bestScore < 0) ||
                        ((score >= 0) == (bestScore >= 0) && score > bestScore) ||
                        (score == bestScore && format.maxFrameRate() > best.maxFrameRate());
    if (better) {
      best = format;
      bestScore = score;
    }
  }
  return best;
}

// Whether this user may open the camera's device node: nothing when it may (or the device is
// no node), else the failure.
std::optional<CameraOpenResult> checkDeviceAccess(const QCameraDevice& device) {
  const QByteArray id = device.id();
  if (!id.startsWith("/dev/")) return std::nullopt;
  const int descriptor = ::open(id.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (descriptor >= 0) {
    ::close(descriptor);
    return std::nullopt;
  }
  const int error = errno;
  CameraOpenResult result;
  result.failure = error == EACCES || error == EPERM ? CameraOpenFailure::permissionDenied
                                                     : CameraOpenFailure::deviceError;
  result.reason = id.toStdString() + ": " + std::strerror(error);
  return result;
}

// The Qt objects of one open camera, made, used and destroyed on the camera thread.
// The capture session is declared last, so that it goes first.
struct QtCameraObjects {
  std::unique_ptr<QCamera> camera;
  std::unique_ptr<QVideoSink> sink;
  std::unique_ptr<QMediaCaptureSession> session;
};

class QtCameraSession final : public CameraSession {
public:
  QtCameraSession(QtCameraThread& thread, std::shared_ptr<QtCameraObjects> objects,
                  CameraFrameSink& frames)
      : thread_(thread),
        objects_(std::move(objects)),
        delivery_(std::make_shared<FrameDelivery>(frames)) {
    // The slots hold the delivery state, not the session: a frame or an error the media
    // backend is handing over on its own thread while the session goes finds the state still
    // there, sees that delivering has ended and touches nothing else.
    frameConnection_ = QObject::connect(
        objects_->sink.get(), &QVideoSink::videoFrameChanged, objects_->sink.get(),
        [delivery = delivery_](const QVideoFrame& frame) { delivery->handleFrame(frame); },
        Qt::DirectConnection);
    errorConnection_ =
        QObject::connect(objects_->camera.get(), &QCamera::errorOccurred, objects_->camera.get(),
                         [delivery = delivery_](QCamera::Error, const QString& message) {
                           delivery->failed = true;
                           logWarning("QtCameraSession: camera error: " + message.toStdString());
                         });
  }

  ~QtCameraSession() override {
    stop();
    // The Qt objects go on their own thread.
    std::shared_ptr<QtCameraObjects> objects = std::move(objects_);
    thread_.run([&objects] { objects.reset(); });
  }

  std::string start() override {
    std::string error;
    {
      std::lock_guard lock(delivery_->lock);
      delivery_->delivering = true;
    }
    thread_.run([&] {
      objects_->camera->start();
      if (objects_->camera->error() != QCamera::NoError) {
        error = objects_->camera->errorString().toStdString();
        if (error.empty()) error = "the camera did not start";
      }
    });
    if (!error.empty()) {
      std::lock_guard lock(delivery_->lock);
      delivery_->delivering = false;
    }
    return error;
  }

  void stop() override {
    {
      // After this no frame reaches the engine, even one the camera is delivering now.
      std::lock_guard lock(delivery_->lock);
      if (!delivery_->delivering) return;
      delivery_->delivering = false;
    }
    thread_.run([this] {
      QObject::disconnect(frameConnection_);
      QObject::disconnect(errorConnection_);
      objects_->camera->stop();
    });
  }

  bool isRunning() const override {
    std::lock_guard lock(delivery_->lock);
    return delivery_->delivering && !delivery_->failed;
  }

private:
  // What the camera's slots share with the session. They may run on the media backend's own
  // thread, and may still be running when the session is destroyed.
  struct FrameDelivery {
    explicit FrameDelivery(CameraFrameSink& sink) : frames(sink) {}

    // On the thread that delivers the frame.
    void handleFrame(const QVideoFrame& frame) {
      std::lock_guard guard(lock);
      if (!delivering || !frames.wantsFrame()) return;
      image = frame.toImage();
      if (image.isNull()) return;
      if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
          image.format() != QImage::Format_ARGB32_Premultiplied) {
        image.convertTo(QImage::Format_RGB32);
      }
      // A 32-bit 0xAARRGGBB word: B, G, R, A in memory on this little-endian machine.
      frames.deliverFrame(HandPoseImageView{image.constBits(), image.width(), image.height(),
                                            static_cast<std::size_t>(image.bytesPerLine()),
                                            PixelLayout::bgrx8888});
    }

    // Only while delivering (under the lock) is the sink used: once the session stops, the
    // engine behind it may go.
    CameraFrameSink& frames;
    std::mutex lock;
    bool delivering = false;
    std::atomic<bool> failed{false};
    QImage image;
  };

  QtCameraThread& thread_;
  std::shared_ptr<QtCameraObjects> objects_;
  std::shared_ptr<FrameDelivery> delivery_;
  QMetaObject::Connection frameConnection_;
  QMetaObject::Connection errorConnection_;
};

}  // namespace

CameraOpenResult QtCameraFrameSource::open(CameraFrameSink& sink) {
  CameraOpenResult result;
  std::shared_ptr<QtCameraObjects> objects;
  thread_.run([&] {
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
      result.failure = CameraOpenFailure::noCamera;
      return;
    }
    if (auto refused = checkDeviceAccess(device)) {
      result = std::move(*refused);
      return;
    }
    auto made = std::make_shared<QtCameraObjects>();
    made->camera = std::make_unique<QCamera>(device);
    if (made->camera->error() != QCamera::NoError) {
      result.failure = CameraOpenFailure::deviceError;
      result.reason = made->camera->errorString().toStdString();
      return;
    }
    const QCameraFormat format = lowResolutionFormat(device);
    if (!format.isNull()) made->camera->setCameraFormat(format);
    made->session = std::make_unique<QMediaCaptureSession>();
    made->session->setCamera(made->camera.get());
    if (made->session->camera() != made->camera.get()) {
      result.failure = CameraOpenFailure::inputRefused;
      return;
    }
    made->sink = std::make_unique<QVideoSink>();
    made->session->setVideoSink(made->sink.get());
    if (made->session->videoSink() != made->sink.get()) {
      result.failure = CameraOpenFailure::outputRefused;
      return;
    }
    objects = std::move(made);
  });
  if (!objects) return result;
  result.session = std::make_unique<QtCameraSession>(thread_, std::move(objects), sink);
  return result;
}

}  // namespace mistvale
