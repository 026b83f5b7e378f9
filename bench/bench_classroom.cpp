// Classroom mode: what entering and leaving cost, what a frame of the stage costs beside a
// frame of the window, and how close the stage's pictures come to drawing them from their
// vectors at the stage's resolution. Run in an X server of 1920 x 1080.
#include "app/program.h"
#include "kit/classroom.h"
#include "kit/pictures.h"
#include "screens/form2.h"
#include "sound/recording_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int rounds = 20;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Waits for `widget` on the screen, and says so when it does not come.
void waitShown(QWidget *widget)
{
    if (!QTest::qWaitForWindowExposed(widget))
        std::fprintf(stderr, "%s did not appear\n", qPrintable(widget->objectName()));
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Program::prepare(app);
    RecordingBackend sound;
    Program program(sound, QStringLiteral(ZUMPAROLA_MIDI_DIR));
    program.start();
    Form2 *menu = program.loaded<Form2>();
    waitShown(menu);
    Classroom &classroom = program.classroom();
    Stage *stage = classroom.stage();

    QList<double> enter, leave, stageFrame, windowFrame;
    QElapsedTimer clock;
    for (int i = 0; i < rounds; ++i) {
        clock.start();
        classroom.setActive(true);
        waitShown(stage);
        stage->viewport()->repaint();
        enter << clock.nsecsElapsed() / 1e6;
        clock.start();
        stage->viewport()->repaint();
        stageFrame << clock.nsecsElapsed() / 1e6;

        clock.start();
        classroom.setActive(false);
        waitShown(menu);
        menu->repaint();
        leave << clock.nsecsElapsed() / 1e6;
        clock.start();
        menu->repaint();
        windowFrame << clock.nsecsElapsed() / 1e6;
    }
    std::printf("screen %dx%d, device pixel ratio %.2f\n", stage->screen()->geometry().width(),
                stage->screen()->geometry().height(), stage->screen()->devicePixelRatio());
    std::printf("enter (F11 to the stage painted): median %.1f ms, first %.1f ms\n", median(enter), enter[0]);
    std::printf("leave (F11 to the window painted): median %.1f ms, first %.1f ms\n", median(leave), leave[0]);
    std::printf("full frame: stage %.1f ms, window %.1f ms\n", median(stageFrame), median(windowFrame));

    // The rabbit of the menu as the stage shows it, against the same rabbit drawn from its
    // vectors at the stage's size and against its window-size bitmap enlarged.
    classroom.setActive(true);
    waitShown(stage);
    const qreal ratio = stage->scale() * stage->devicePixelRatioF();
    std::printf("scale %.4f (device pixels per window pixel %.4f)\n", stage->scale(), ratio);
    QWidget *rabbit = menu->findChild<QWidget *>(QStringLiteral("Image15"));
    const QPointF scene = menu->graphicsProxyWidget()->mapToScene(QPointF(rabbit->pos()));
    // In device pixels, where the grab counts too.
    const QPoint corner = (stage->viewportTransform().map(scene) * stage->devicePixelRatioF()).toPoint();
    const QSize size(qFloor(77 * ratio) - 2, qFloor(142 * ratio) - 2);
    const QImage shown = stage->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(
        QRect(corner + QPoint(1, 1), size));
    const QImage vectors = Pictures::drawFromSource("rabbit_standing", ratio);
    const QImage bitmap = Pictures::drawFromSource("rabbit_standing", 1);
    // Compare only where the rabbit is opaque, so the field photo behind it does not count.
    double sharp = 0, enlarged = 0;
    int counted = 0;
    const QImage big = bitmap.scaled(vectors.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < size.height() && y + 1 < vectors.height(); ++y) {
        for (int x = 0; x < size.width() && x + 1 < vectors.width(); ++x) {
            const QRgb v = vectors.pixel(x + 1, y + 1);
            if (qAlpha(v) < 255 || qAlpha(big.pixel(x + 1, y + 1)) < 255)
                continue;
            const QRgb s = shown.pixel(x, y);
            const QRgb b = big.pixel(x + 1, y + 1);
            sharp += qAbs(qRed(s) - qRed(v)) + qAbs(qGreen(s) - qGreen(v)) + qAbs(qBlue(s) - qBlue(v));
            enlarged += qAbs(qRed(b) - qRed(v)) + qAbs(qGreen(b) - qGreen(v)) + qAbs(qBlue(b) - qBlue(v));
            ++counted;
        }
    }
    std::printf("rabbit on the stage vs drawn from vectors: mean difference %.2f per channel; "
                "enlarged window bitmap vs vectors: %.2f (%d opaque pixels)\n",
                sharp / (3.0 * counted), enlarged / (3.0 * counted), counted);
    return 0;
}
