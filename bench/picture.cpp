// Writing a 2000 x 1500 map picture as JPEG (quality 100) and as BMP, and
// for comparison the same pixels through cjpeg -quality 100.
#include "cosmetics/picture.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Paints the ellipses on white and returns them in the program's own picture type; each benchmark
// calls this before its timed loop, so the painting is not in the figures.
qv::cQuorJPEG map_picture()
{
    QImage image(2000, 1500, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int i = 0; i < 60; ++i) {
        // The hue runs from 0 to 354 in steps of 6 and so stays below the limit of 360; more than
        // 60 ellipses would pass it.
        painter.setBrush(QColor::fromHsv(i * 6, 200, 230));
        // The remainders keep the centres within x 100 to 1899 and y 100 to 1399: for i = 6, 1902
        // % 1800 = 102 gives x = 202.
        painter.drawEllipse(QPoint(100 + (i * 317) % 1800, 100 + (i * 211) % 1300), 120, 80);
    }
    painter.end();
    qv::cQuorJPEG picture;
    picture.CreateFromPicture(image);
    return picture;
}

const std::string folder = (std::filesystem::temp_directory_path() / "quorvan_bench_picture").string();

void Jpeg(benchmark::State& state)
{
    std::filesystem::create_directories(folder);
    const qv::cQuorJPEG picture = map_picture();
    for (auto _ : state)
        qv::jpeg_file_write(picture, folder + "/map.jpg", 100);
}
BENCHMARK(Jpeg)->Unit(benchmark::kMillisecond);

void Bmp(benchmark::State& state)
{
    std::filesystem::create_directories(folder);
    const qv::cQuorJPEG picture = map_picture();
    for (auto _ : state)
        qv::bmp_file_write(picture, folder + "/map.bmp");
}
BENCHMARK(Bmp)->Unit(benchmark::kMillisecond);

void CjpegSamePixels(benchmark::State& state)
{
    std::filesystem::create_directories(folder);
    const qv::cQuorJPEG picture = map_picture();
    picture.to_image().save(QString::fromStdString(folder + "/map.ppm"));
    const std::string command = "cjpeg -quality 100 -outfile " + folder + "/cjpeg.jpg " + folder + "/map.ppm";
    // Each pass times the start of a process and the reading of the PPM as well as the encoding,
    // which the two benchmarks above do not have.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cjpeg failed");
}
BENCHMARK(CjpegSamePixels)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
