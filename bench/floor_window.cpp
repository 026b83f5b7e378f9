// The floor of our toolkit: one 792 x 566 window showing one picture, so start-up,
// memory and CPU of the game can be set beside what Qt alone costs here.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace {

class Window : public QWidget {
public:
    explicit Window(const QString &picture) : picture(picture) { setFixedSize(792, 566); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawPixmap(0, 0, picture); }

private:
    QPixmap picture;
};

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    Window window(QString::fromLocal8Bit(argv[1]));
    window.setWindowTitle(QStringLiteral("floor"));
    window.show();
    return app.exec();
}
