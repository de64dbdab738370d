// A build-time tool: renders the application icon's SVG into the PNG sizes of the hicolor icon
// theme, for the menus and docks that take no SVG icons.
//
//   mistvale_render_app_icon <icon.svg> <output folder> <size>...
//
// Each size goes to <output folder>/<size>x<size>/apps/<name of the SVG>.png.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <icon.svg> <output folder> <size>...\n", argv[0]);
    return EXIT_FAILURE;
  }
  const QString svgPath = QString::fromLocal8Bit(argv[1]);
  QSvgRenderer renderer(svgPath);
  if (!renderer.isValid()) {
    std::fprintf(stderr, "render_app_icon: %s: not a readable SVG\n", argv[1]);
    return EXIT_FAILURE;
  }
  const QString name = QFileInfo(svgPath).completeBaseName();
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0 || size > 1024) {
      std::fprintf(stderr, "render_app_icon: %s: not an icon size\n", argv[i]);
      return EXIT_FAILURE;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      renderer.render(&painter, QRectF(0, 0, size, size));
    }
    const QString folder = QString::fromLocal8Bit(argv[2]) + QString("/%1x%1/apps").arg(size);
    const QString output = folder + "/" + name + ".png";
    if (!QDir().mkpath(folder) || !image.save(output, "PNG")) {
      std::fprintf(stderr, "render_app_icon: %s: cannot write\n", qPrintable(output));
      return EXIT_FAILURE;
    }
  }
  return EXIT_SUCCESS;
}
