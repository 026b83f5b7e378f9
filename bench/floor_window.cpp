// The floor of our toolkit: one 792 x 566 window showing one picture, so start-up,
// memory and CPU of the game can be set beside what Qt alone costs here. Given a
// colour ("#rrggbb") instead of a picture file, it decodes no picture and fills the
// window with that colour.
#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace {

class Window : public QWidget {
public:
    explicit Window(const QString &argument)
    {
        setFixedSize(792, 566);
        if (QColor::isValidColorName(argument))
            colour = QColor::fromString(argument);
        else
            picture = QPixmap(argument);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (picture.isNull())
            painter.fillRect(rect(), colour);
        else
            painter.drawPixmap(0, 0, picture);
    }

private:
    QPixmap picture;
    QColor colour;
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
